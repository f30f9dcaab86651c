#include "player/page_state.h"

namespace kevo::player {
namespace {

// Everything it uses is taken before page scripts run, so a page that
// replaces globals later changes nothing here. Reports wait for the end of
// the current task, so a burst of changes makes one report.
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
  let generation = 0, seeks = 0, position = null, media = null, queued = false;

  const sessionGet = (name) => {
    const d = Session && describe(Session.prototype, name);
    return d && d.get && session ? apply(d.get, session, []) : undefined;
  };
  const text = (v) => (typeof v === 'string' ? v : '');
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
    return { generation, seeks, metadata, playbackState: text(sessionGet('playbackState')),
      actions, position, media: element };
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

  define(window, '__kevoMediaSessionAction', { writable: false, configurable: false,
    value: (details) => {
      const handler = handlers[details.action];
      if (typeof handler !== 'function') return;
      try { handler(details); } catch (_) {}
    } });
})();)js";

}  // namespace

std::string_view page_script() {
  return kScript;
}

}  // namespace kevo::player
