/*
 * Supplies the JavaScript that watches a page's media state and reports it. Wrapped Media Session
 * members, a wrapped play() and media event listeners update closure variables and call report(),
 * which queues one microtask; that task sends snapshot() as JSON in a `__kevoPlayerState` event on
 * the document. In the other direction, `__kevoMediaSessionAction` calls the handler the page last
 * registered for an action. The session wrappers run the browser's own function first, so a call
 * that throws is not recorded. page_script() fills in the bridge names once and returns the same
 * text from then on.
 */
#include "player/page_state.h"

#include <string>

#include "host/page_bridge.h"

namespace kevo::player {
namespace {

// Everything it uses is taken before page scripts run, so a page that
// replaces globals later changes nothing here. Reports wait for the end of
// the current task, so a burst of changes makes one report. The bridge's
// object and method names are filled in from the one place that spells them.
constexpr std::string_view kScript = R"js((() => {
  const doc = document;
  const apply = Reflect.apply;
  const define = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const later = queueMicrotask;
  const isArray = Array.isArray;
  const Watched = WeakSet;
  const EVENT = '__kevoPlayerState';
  const session = navigator.mediaSession;
  const Session = window.MediaSession;
  const Metadata = window.MediaMetadata;
  const handlers = Object.create(null);
  const watched = new Watched();
  const BRIDGE = @BRIDGE_OBJECT@;
  const bridgeMethods = @BRIDGE_METHODS@;
  let generation = 0, seeks = 0, position = null, media = null, queued = false, bridgeSent = -1;

  const sessionGet = (name) => {
    const d = Session && describe(Session.prototype, name);
    return d && d.get && session ? apply(d.get, session, []) : undefined;
  };
  const text = (v) => (typeof v === 'string' ? v : '');
  // A bit per bridge method the page defines now; the page may build or
  // replace its bridge object at any time, so this is asked anew each time.
  const bridgeNow = () => {
    let mask = 0;
    try {
      const bridge = window[BRIDGE];
      for (let i = 0; i < bridgeMethods.length; ++i) {
        if (typeof bridge?.[bridgeMethods[i]] === 'function') mask |= 1 << i;
      }
    } catch (_) {}
    return mask;
  };
  const snapshot = () => {
    const m = sessionGet('metadata');
    let metadata = null;
    if (m) {
      const art = m.artwork;
      metadata = { title: text(m.title), artist: text(m.artist), album: text(m.album),
        artwork: isArray(art) ? art.slice(0, 8).map((a) => ({ src: text(a && a.src), type: text(a && a.type) })) : [] };
    }
    const actions = [];
    for (const name in handlers) if (typeof handlers[name] === 'function') actions.push(name);
    let element = null;
    if (media) {
      element = { paused: media.paused, ended: media.ended, currentTime: media.currentTime,
        duration: media.duration, rate: media.playbackRate };
    }
    bridgeSent = bridgeNow();
    const bridge = [];
    for (let i = 0; i < bridgeMethods.length; ++i) {
      if (bridgeSent & (1 << i)) bridge[bridge.length] = bridgeMethods[i];
    }
    return { generation, seeks, metadata, playbackState: text(sessionGet('playbackState')),
      actions, bridge, position, media: element };
  };
  const report = () => {
    if (queued) return;
    queued = true;
    later(() => {
      queued = false;
      let detail;
      try { detail = stringify(snapshot()); } catch (_) { return; }
      apply(dispatch, doc, [new Custom(EVENT, { detail })]);
    });
  };

  const wrapSetter = (proto, name, after) => {
    const d = proto && describe(proto, name);
    if (!d || !d.set) return;
    define(proto, name, { configurable: true, enumerable: d.enumerable, get: d.get,
      set(value) { apply(d.set, this, [value]); after(this); } });
  };
  if (Session) {
    const proto = Session.prototype;
    wrapSetter(proto, 'metadata', () => { ++generation; report(); });
    wrapSetter(proto, 'playbackState', report);
    const setAction = proto.setActionHandler;
    if (setAction) {
      proto.setActionHandler = function (action, handler) {
        apply(setAction, this, [action, handler]);
        handlers[String(action)] = typeof handler === 'function' ? handler : null;
        report();
      };
    }
    const setPosition = proto.setPositionState;
    if (setPosition) {
      proto.setPositionState = function (state) {
        apply(setPosition, this, state === undefined ? [] : [state]);
        position = state ? { duration: +state.duration,
          position: state.position === undefined ? 0 : +state.position,
          rate: state.playbackRate === undefined ? 1 : +state.playbackRate } : null;
        report();
      };
    }
  }
  if (Metadata) {
    for (const name of ['title', 'artist', 'album', 'artwork']) {
      wrapSetter(Metadata.prototype, name, (target) => { if (target === sessionGet('metadata')) report(); });
    }
  }

  const onMedia = (event) => {
    const element = event.target;
    if (!(element instanceof HTMLMediaElement)) return;
    if (event.type === 'play' || event.type === 'playing') media = element;
    if (element !== media && media) return;
    if (!media) media = element;
    if (event.type === 'seeked') ++seeks;
    report();
  };
  const kinds = ['play', 'playing', 'pause', 'ended', 'seeked', 'ratechange', 'durationchange', 'emptied'];
  const watch = (element) => {
    if (watched.has(element)) return;
    watched.add(element);
    for (const kind of kinds) apply(listen, element, [kind, onMedia]);
  };
  for (const kind of kinds) apply(listen, doc, [kind, (event) => watch(event.target), true]);
  const Media = window.HTMLMediaElement;
  if (Media) {
    // Elements that never join the document fire their events on
    // themselves only.
    const play = Media.prototype.play;
    Media.prototype.play = function () {
      watch(this);
      return apply(play, this, arguments);
    };
  }

  // One report per document, so the shell knows early whether the page
  // has handlers of its own.
  apply(listen, doc, ['DOMContentLoaded', report]);
  // A bridge object made later (by a script that loads late, or on the
  // user's first click or key) is seen without waking an idle page: a
  // look at these moments, and a report only when it differs.
  const recheck = () => { if (bridgeNow() !== bridgeSent) report(); };
  apply(listen, window, ['load', recheck]);
  for (const kind of ['pointerdown', 'keydown']) {
    apply(listen, doc, [kind, recheck, { capture: true, passive: true }]);
  }

  define(window, '__kevoMediaSessionAction', { writable: false, configurable: false,
    value: (details) => {
      const handler = handlers[details.action];
      if (typeof handler !== 'function') return;
      try { handler(details); } catch (_) {}
    } });
})();)js";

}  // namespace

// The script follows one media element at a time. The first to fire a watched event is adopted,
// and after that only `play` or `playing` moves the choice: while A is followed, a `pause` from B
// is ignored, but a `play` from B makes B the one reported. The document's capture listener runs
// before the event reaches the element, so the listeners it adds there still see that same first
// event.
std::string_view page_script() {
  // Built on the first call, with concurrent first callers waiting for it. The string is static
  // and not changed later, so the returned view stays valid until the program ends.
  static const std::string script = [] {
    // Appended piece by piece: g++ 12's optimiser sees a false overlap in
    // "'" + std::string(name) and fails a release build with -Werror.
    const auto quoted = [](std::string_view name) {
      // Nothing is escaped, so a name must hold no quote, backslash or line break: abc becomes
      // 'abc'.
      std::string out(1, '\'');
      out.append(name).push_back('\'');
      return out;
    };
    std::string methods = "[";
    // The cast needs BridgeMethod values that run from 0 without gaps. A name's place in this list
    // is also its bit in the script's mask, where `1 << i` works on 32 bits, so a 33rd name would
    // share the bit of the first. Reports carry the names, not the mask.
    for (std::size_t i = 0; i < kBridgeMethodCount; ++i) {
      if (i > 0) methods += ", ";
      methods += quoted(bridge_method_name(static_cast<BridgeMethod>(i)));
    }
    methods += "]";
    // The script's counters show events that leave equal state behind. `generation` rises with
    // each assignment of metadata, even of equal values, while an edit inside the current metadata
    // only causes a report. Two assignments in one task give one report, with `generation` higher
    // by two.
    std::string text(kScript);
    const auto fill = [&](std::string_view slot, const std::string& value) {
      // Replaces the first match only, so each slot may stand in the script just once. A slot that
      // is not found gives npos, and replace then throws std::out_of_range.
      text.replace(text.find(slot), slot.size(), value);
    };
    // The quotes make the value a string literal, which the script uses as the key in
    // `window[BRIDGE]`.
    fill("@BRIDGE_OBJECT@", quoted(host::bridge::kObject));
    // Goes in as an array literal: the names a, b and c would give ['a', 'b', 'c'].
    fill("@BRIDGE_METHODS@", methods);
    return text;
  }();
  return script;
}

}  // namespace kevo::player
