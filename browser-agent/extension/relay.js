// Carries the page wrapper's questions to the background and its answers back.
// Runs in the extension's own world of every frame; the wrapper (page.js) runs
// in the page's world, where no extension API exists.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  window.addEventListener("mlw:ask", (event) => {
    let ask;
    try {
      ask = JSON.parse(event.detail);
    } catch {
      return;
    }
    const answer = (cancel) =>
      window.dispatchEvent(
        new CustomEvent("mlw:answer", { detail: JSON.stringify({ id: ask.id, cancel }) }),
      );
    api.runtime
      .sendMessage({ type: "ask", url: String(ask.url ?? "") })
      .then((reply) => answer(Boolean(reply?.cancel)))
      .catch(() => answer(false));
  }, true);
})();
