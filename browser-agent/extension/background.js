// Talks to the native host marlowen-browser-host, which tells the Marlowen
// program about the browser's new windows. Each tab is a window of the program.
// Whatever goes wrong here (no host, no program), the window opens.
const api = globalThis.browser ?? globalThis.chrome;
const HOST = "org.marlowen.browser_host";

let port = null;
let nextId = 1;
const waiting = new Map(); // id -> sendResponse

function connect() {
  if (port) return port;
  try {
    port = api.runtime.connectNative(HOST);
  } catch {
    port = null;
    return null;
  }
  port.onMessage.addListener((message) => {
    if (message?.type !== "answer") return;
    const respond = waiting.get(message.id);
    waiting.delete(message.id);
    respond?.({ cancel: Boolean(message.cancel) });
  });
  port.onDisconnect.addListener(() => {
    port = null;
    for (const respond of waiting.values()) respond({ cancel: false });
    waiting.clear();
  });
  return port;
}

function post(message) {
  const p = connect();
  if (!p) return false;
  try {
    p.postMessage(message);
    return true;
  } catch {
    return false;
  }
}

// A page opened a window without the user asking for it (the wrapper in
// page.js holds it at about:blank until the answer).
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (message?.type !== "ask" || sender.tab?.id === undefined) return false;
  const id = nextId++;
  waiting.set(id, sendResponse);
  const sent = post({ type: "newwindow", id, tab: sender.tab.id, popup: true, url: message.url });
  if (!sent) {
    waiting.delete(id);
    sendResponse({ cancel: false });
  }
  return true;
});

// Windows the user asked for (links, clicks, forms): they are already open;
// the program hears of them as windows that are no pop-ups. The wrapper's own
// windows start at about:blank and were reported above.
api.webNavigation.onCreatedNavigationTarget.addListener((details) => {
  if (details.url === "about:blank" || details.sourceTabId === undefined) return;
  if (port) post({ type: "newwindow", tab: details.sourceTabId, popup: false, url: details.url });
});

api.tabs.onRemoved.addListener((tabId) => {
  if (port) post({ type: "closed", tab: tabId });
});
