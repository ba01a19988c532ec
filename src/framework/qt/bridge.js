// The page side of the command bridge. Runs before any page script, with QWebChannel in scope.
// window.__ZARN_IPC__.invoke(name, args) answers a Promise of the command's JSON result (or
// rejects with its error text); listen(event, handler) answers a Promise of an unlisten function.
(function (QWebChannel) {
  'use strict';
  if (window.__ZARN_IPC__) return;

  let endpoint = null;
  const waiting = [];            // work (calls) that came before the channel was ready
  const pending = new Map();     // call id -> { resolve, reject, onResult }
  const listeners = new Map();   // listener id -> { event, handler }
  let nextId = 1;

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function encode(args) {
    if (args instanceof ArrayBuffer) return ['bytes', base64(new Uint8Array(args))];
    if (ArrayBuffer.isView(args)) {
      return ['bytes', base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength))];
    }
    return ['json', JSON.stringify(args === undefined ? {} : args)];
  }

  function send(call) {
    endpoint.invoke(call.id, call.command, call.kind, call.data);
  }

  function call(command, args, onResult) {
    return new Promise((resolve, reject) => {
      const [kind, data] = encode(args);
      const id = nextId++;
      pending.set(id, { resolve, reject, onResult });
      const message = { id, command: String(command), kind, data };
      whenConnected(() => send(message));
    });
  }

  function answered(id, ok, text) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    let value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      entry.reject(String(error));
      return;
    }
    if (!ok) {
      entry.reject(value);
      return;
    }
    // Runs before any later message, so no event can slip in between the answer and the handler.
    if (entry.onResult) entry.onResult(value);
    entry.resolve(value);
  }

  function delivered(event, text) {
    const payload = JSON.parse(text);
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function invoke(command, args) {
    return call(command, args);
  }

  function listen(event, handler) {
    let listenerId;
    return call('plugin:event|listen', { event }, (id) => {
      listenerId = id;
      listeners.set(id, { event, handler });
    }).then(() => {
      let detached = false;
      return () => {
        if (detached) return Promise.resolve();
        detached = true;
        listeners.delete(listenerId);
        return call('plugin:event|unlisten', { event, eventId: listenerId });
      };
    });
  }

  // Tells the native side when this document first paints content: pages of windows that
  // start hidden wait for that, so they do not compete with the page the user is waiting for.
  function reportFirstPaint() {
    if (typeof PerformanceObserver === 'undefined') return;
    const observer = new PerformanceObserver((list) => {
      if (!list.getEntriesByName('first-contentful-paint').length) return;
      observer.disconnect();
      whenConnected(() => endpoint.painted());
    });
    observer.observe({ type: 'paint', buffered: true });
  }

  // Reports the box of the element the window is shaped to (see shapeElement) whenever it may
  // have moved or changed size: the window resized, the element resized, or the page replaced it.
  function reportShape(selector) {
    let element = null;
    let last = '';
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => report());
    function report() {
      const found = document.querySelector(selector);
      if (found !== element && resized) {
        if (element) resized.unobserve(element);
        if (found) resized.observe(found);
      }
      element = found;
      let box = [0, 0, 0, 0, 0];
      if (element) {
        const rect = element.getBoundingClientRect();
        box = [rect.left, rect.top, rect.width, rect.height, parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0];
      }
      const key = box.join(',');
      if (key === last) return;
      last = key;
      endpoint.shapeChanged(box[0], box[1], box[2], box[3], box[4]);
    }
    new MutationObserver(report).observe(document, { childList: true, subtree: true });
    window.addEventListener('resize', report);
    report();
  }

  function whenConnected(work) {
    if (endpoint) work(); else waiting.push(work);
  }

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const bridge = channel.objects.zarnBridge;
      bridge.answered.connect(answered);
      bridge.eventDelivered.connect(delivered);
      endpoint = bridge;
      for (const work of waiting.splice(0)) work();
      if (bridge.shapeElement) reportShape(bridge.shapeElement);
    });
  }

  Object.defineProperty(window, '__ZARN_IPC__', {
    value: Object.freeze({ invoke, listen }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  connect();
  reportFirstPaint();
})
