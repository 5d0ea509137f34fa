// Runs in the page's own world, in every frame, before the page's scripts.
// A window that a page opens while the user is not interacting with it (a
// pop-up) is first opened at about:blank; the Marlowen program is asked, and
// the window then loads the page's URL or closes. Windows the user asked for
// open untouched. Questions and answers travel as events to relay.js.
(() => {
  const MARK = Symbol.for("marlowen.wrapped");
  if (window.open?.[MARK]) return; // the parent frame already wrapped this one
  // Waiting too long on an answer: open the window rather than lose it.
  const GIVE_UP_MS = 10000;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const CE = CustomEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const setTimer = setTimeout;
  const pending = new Map(); // id -> { load(), close() }
  const named = new Map(); // window name -> window opened here
  const originals = new WeakMap(); // window -> its own open
  let nextId = 1;

  const settle = (id, cancel) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    try {
      cancel ? p.close() : p.load();
    } catch {
      // The window went away meanwhile.
    }
  };
  window.addEventListener("mlw:answer", (event) => {
    let a;
    try {
      a = parse(event.detail);
    } catch {
      return;
    }
    settle(a.id, Boolean(a.cancel));
  }, true);

  // An answer may come before window.open has returned: the entry is in place
  // before the question leaves.
  const ask = (url, entry) => {
    const id = nextId++;
    pending.set(id, entry);
    setTimer(() => settle(id, false), GIVE_UP_MS);
    dispatch.call(window, new CE("mlw:ask", { detail: stringify({ id, url }) }));
  };

  const activeIn = (win) => {
    try {
      return win.navigator.userActivation.isActive;
    } catch {
      return false;
    }
  };

  const opensNewWindow = (target) => {
    const t = String(target ?? "").toLowerCase();
    return t !== "_self" && t !== "_parent" && t !== "_top";
  };

  const featureSet = (features) => {
    const set = new Map();
    for (const part of String(features ?? "").split(/[\s,]+/)) {
      if (!part) continue;
      const [k, v = "yes"] = part.split("=");
      set.set(k.toLowerCase(), v.toLowerCase());
    }
    return set;
  };
  const isOn = (v) => v !== undefined && v !== "no" && v !== "0" && v !== "false";

  const absolute = (win, url) => {
    if (url === undefined || url === null || url === "") return "";
    try {
      return new URL(String(url), win.document.baseURI).href;
    } catch {
      return String(url);
    }
  };

  // Loads `url` in the about:blank window `w`: without a referrer when asked to.
  const navigate = (w, url, noreferrer) => {
    if (!url) return;
    if (noreferrer) {
      const a = w.document.createElement("a");
      a.href = url;
      a.rel = "noreferrer";
      w.document.documentElement.appendChild(a);
      a.click();
      return;
    }
    w.location.replace(url);
  };

  const wrapOpen = (win) => {
    const original = win.open;
    if (typeof original !== "function" || original[MARK]) return;
    const open = function (url, target, features) {
      if (activeIn(win) || !opensNewWindow(target)) return original.apply(this, arguments);
      const name = target === undefined || target === null ? "" : String(target);
      const existing = name && name !== "_blank" ? named.get(name) : undefined;
      if (existing && !existing.closed) return original.apply(this, arguments); // no new window
      const f = featureSet(features);
      const noreferrer = isOn(f.get("noreferrer"));
      const noopener = noreferrer || isOn(f.get("noopener"));
      f.delete("noopener");
      f.delete("noreferrer");
      const kept = [...f].map(([k, v]) => `${k}=${v}`).join(",");
      const w = original.call(win, "about:blank", name || "_blank", kept);
      // The browser's own blocker refused it: nothing opened, nothing to report.
      if (!w) return null;
      if (name && name !== "_blank") named.set(name, w);
      const href = absolute(win, url);
      if (noopener) w.opener = null;
      ask(href, { load: () => navigate(w, href, noreferrer), close: () => w.close() });
      return noopener ? null : w;
    };
    open[MARK] = true;
    try {
      Object.defineProperty(win, "open", { value: open, writable: true, configurable: true });
    } catch {
      win.open = open;
    }
    wrapForms(win);
  };

  // A script-submitted form with a target opens a window too: hold it the same way.
  const wrapForms = (win) => {
    const proto = win.HTMLFormElement?.prototype;
    if (!proto || proto.submit[MARK]) return;
    const submit = proto.submit;
    const held = function () {
      const target =
        this.getAttribute("target") || win.document.querySelector("base[target]")?.target || "";
      if (activeIn(win) || !target || !opensNewWindow(target) || named.has(target))
        return submit.call(this);
      const name = `mlw-${Math.random().toString(36).slice(2)}`;
      const w = originals.get(win)?.call(win, "about:blank", name);
      if (!w) return undefined;
      const form = this;
      ask(absolute(win, form.action), {
        load: () => {
          const old = form.getAttribute("target");
          form.setAttribute("target", name);
          submit.call(form);
          old === null ? form.removeAttribute("target") : form.setAttribute("target", old);
        },
        close: () => w.close(),
      });
      return undefined;
    };
    held[MARK] = true;
    proto.submit = held;
  };

  const wrap = (win) => {
    try {
      if (win.open?.[MARK]) return;
      originals.set(win, win.open);
      wrapOpen(win);
      wrapFrames(win);
    } catch {
      // Another origin's frame: its own copy of this script wraps it.
    }
  };

  // A fresh same-origin frame has a pristine open before any content script
  // reaches it: wrap it whenever the page gets hold of it.
  const wrapFrames = (win) => {
    for (const cls of ["HTMLIFrameElement", "HTMLFrameElement", "HTMLObjectElement"]) {
      const proto = win[cls]?.prototype;
      if (!proto) continue;
      for (const prop of ["contentWindow", "contentDocument"]) {
        const d = Object.getOwnPropertyDescriptor(proto, prop);
        if (!d?.get || d.get[MARK]) continue;
        const get = function () {
          const v = d.get.call(this);
          if (v) wrap(prop === "contentWindow" ? v : v.defaultView);
          return v;
        };
        get[MARK] = true;
        Object.defineProperty(proto, prop, { ...d, get });
      }
    }
    // Frames reached as window[i] or window.frames[i] after insertion.
    const wrapInserted = (node) => {
      if (!(node instanceof win.Element) && !(node instanceof win.DocumentFragment)) return;
      const frames = node.matches?.("iframe,frame,object") ? [node] : [];
      frames.push(...(node.querySelectorAll?.("iframe,frame,object") ?? []));
      for (const f of frames) {
        try {
          const cw = f.contentWindow; // wraps through the getter above
          void cw;
        } catch {
          // not reachable
        }
      }
    };
    const after = (proto, name, nodesOf) => {
      const fn = proto?.[name];
      if (typeof fn !== "function" || fn[MARK]) return;
      const patched = function (...args) {
        const result = fn.apply(this, args);
        for (const n of nodesOf(this, args)) wrapInserted(n);
        return result;
      };
      patched[MARK] = true;
      proto[name] = patched;
    };
    const first = (_, args) => [args[0]];
    const all = (_, args) => args;
    after(win.Node?.prototype, "appendChild", first);
    after(win.Node?.prototype, "insertBefore", first);
    after(win.Node?.prototype, "replaceChild", first);
    for (const m of ["append", "prepend", "after", "before", "replaceWith"])
      after(win.Element?.prototype, m, all);
    after(win.Element?.prototype, "insertAdjacentElement", (_, args) => [args[1]]);
    after(win.Element?.prototype, "insertAdjacentHTML", (el) => [el.parentNode ?? el]);
    const html = Object.getOwnPropertyDescriptor(win.Element?.prototype ?? {}, "innerHTML");
    if (html?.set && !html.set[MARK]) {
      const set = function (v) {
        html.set.call(this, v);
        wrapInserted(this);
      };
      set[MARK] = true;
      Object.defineProperty(win.Element.prototype, "innerHTML", { ...html, set });
    }
  };

  wrap(window);
})();
