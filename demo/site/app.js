// The demo player: a playlist of generated tracks, driven by its own buttons,
// by the desktop shell through window.__kevoDesktopBridge, and by the
// mini-player window through a BroadcastChannel of this origin.
(function () {
  "use strict";

  const { TRACKS, renderTrack, coverFor } = window.KevoMusic;
  const flagAtStart = window.__kevoDemoFlagAtStart === true;
  const channel = "BroadcastChannel" in window ? new BroadcastChannel("kevo-demo") : null;
  const session = "mediaSession" in navigator ? navigator.mediaSession : null;

  // The player is one <audio> element; the page keeps it out of the
  // document, as many players do.
  const audio = new Audio();
  audio.preload = "auto";
  const state = { index: 0, playing: false, refused: false };
  let bridgeCalls = 0;
  let reloads = 0;
  let scope = null;

  const $ = (id) => document.getElementById(id);
  const pad = (n) => String(n).padStart(2, "0");
  const clock = (seconds) => `${Math.floor(seconds / 60)}:${pad(Math.floor(seconds % 60))}`;

  function elapsed() {
    return audio.currentTime || 0;
  }

  // --- commands -----------------------------------------------------------

  function play() {
    state.playing = true;
    if (!audio.src) return;  // starts once the track is rendered
    audio.play().then(
      () => (state.refused = false),
      (error) => {
        // A load that failed is retried where the element reports it, and
        // one cut short by a new track or a pause needs nothing; only a
        // refusal waits for the user's first click.
        if (error?.name !== "NotAllowedError") return;
        state.refused = true;
        state.playing = false;
        render();
        broadcast();
      },
    );
  }

  function pause() {
    state.playing = false;
    audio.pause();
  }

  function select(index) {
    state.index = (index + TRACKS.length) % TRACKS.length;
    const wanted = state.index;
    reloads = 0;
    audio.removeAttribute("src");
    audio.load();
    describe();
    renderTrack(wanted).then((url) => {
      if (state.index !== wanted) return;
      audio.src = url;
      if (state.playing) play();
      // The next one is ready before it is needed.
      renderTrack((wanted + 1) % TRACKS.length);
    });
  }

  function seek(seconds) {
    const track = TRACKS[state.index];
    audio.currentTime = Math.max(0, Math.min(seconds, track.duration));
  }

  const commands = {
    togglePlay() {
      if (state.playing) pause();
      else play();
    },
    next() {
      select(state.index + 1);
    },
    prev() {
      // Back to the start first, as players do, unless just started.
      if (elapsed() > 3) seek(0);
      else select(state.index - 1);
    },
  };

  function run(method, source) {
    commands[method]();
    render();
    if (source) logCommand(method, source);
    broadcast();
  }

  // --- media session --------------------------------------------------------

  function describe() {
    if (!session) return;
    const track = TRACKS[state.index];
    session.metadata = new MediaMetadata({
      title: track.title,
      artist: track.artist,
      album: "KevoMusic — демо",
      artwork: [{ src: coverFor(state.index), sizes: "256x256", type: "image/png" }],
    });
  }

  function position() {
    if (!session || !Number.isFinite(audio.duration)) return;
    session.setPositionState({
      duration: audio.duration,
      position: Math.min(audio.currentTime, audio.duration),
      playbackRate: audio.playbackRate,
    });
  }

  // The desktop's media controls (through the shell) land here.
  function handled(action, what) {
    return (details) => {
      what(details);
      render();
      logCommand(action, "медиа-управление");
      broadcast();
      window.kevoReport({ page: "index", event: "media-session", action, track: state.index });
    };
  }

  if (session) {
    const actions = {
      play: () => play(),
      pause: () => pause(),
      stop: () => {
        pause();
        seek(0);
      },
      nexttrack: () => commands.next(),
      previoustrack: () => commands.prev(),
      seekto: (details) => seek(details.seekTime),
      seekforward: (details) => seek(elapsed() + (details.seekOffset || 10)),
      seekbackward: (details) => seek(elapsed() - (details.seekOffset || 10)),
    };
    for (const [action, what] of Object.entries(actions)) {
      try {
        session.setActionHandler(action, handled(action, what));
      } catch (_) {
        // An action this engine does not know.
      }
    }
  }

  audio.addEventListener("playing", () => {
    state.playing = true;
    if (session) session.playbackState = "playing";
    position();
    render();
    broadcast();
  });
  audio.addEventListener("pause", () => {
    if (session) session.playbackState = "paused";
    position();
  });
  for (const kind of ["loadedmetadata", "seeked", "ratechange"]) {
    audio.addEventListener(kind, () => {
      position();
      broadcast();
    });
  }
  // Now and then the engine fails to recognise a freshly made WAV address
  // (its media log says the stream is no RIFF stream, though the bytes are
  // the same every time) and reports the source unsupported; the same
  // address plays when loaded again. So a failed track is loaded again, a
  // few times, before the player gives up on it.
  audio.addEventListener("error", () => {
    const src = audio.getAttribute("src");
    if (!src) return;
    if (reloads < 8) {
      reloads++;
      audio.src = src;
      if (state.playing) play();
      return;
    }
    state.playing = false;
    render();
    broadcast();
  });
  audio.addEventListener("ended", () => {
    select(state.index + 1);
    render();
    broadcast();
  });

  // What the shell calls: each method takes no arguments and returns nothing.
  window.__kevoDesktopBridge = {
    togglePlay() {
      bridged("togglePlay");
    },
    next() {
      bridged("next");
    },
    prev() {
      bridged("prev");
    },
  };

  function bridged(method) {
    bridgeCalls++;
    run(method, "оболочка");
    window.kevoReport({
      page: "index",
      event: "bridge",
      method,
      call: bridgeCalls,
      track: state.index,
      playing: state.playing,
    });
  }

  // --- view -----------------------------------------------------------------

  function renderPlaylist() {
    const list = $("playlist");
    list.replaceChildren(
      ...TRACKS.map((track, index) => {
        const item = document.createElement("li");
        item.dataset.index = index;
        item.innerHTML =
          `<span class="number">${pad(index + 1)}</span>` +
          `<span class="text"><span class="title"></span><span class="artist"></span></span>` +
          `<span class="length">${clock(track.duration)}</span>`;
        item.querySelector(".title").textContent = track.title;
        item.querySelector(".artist").textContent = track.artist;
        item.addEventListener("click", () => {
          if (index === state.index) run("togglePlay");
          else {
            select(index);
            if (!state.playing) play();
            render();
            broadcast();
          }
        });
        return item;
      }),
    );
  }

  function render() {
    const track = TRACKS[state.index];
    $("title").textContent = track.title;
    $("artist").textContent = track.artist;
    $("duration").textContent = clock(track.duration);
    $("cover-index").textContent = pad(state.index + 1);
    $("state").textContent = state.playing ? "Играет" : "Пауза";
    $("state").dataset.playing = state.playing;
    document.body.dataset.playing = state.playing;
    document.documentElement.style.setProperty("--track-hue", track.hue);
    for (const item of $("playlist").children) {
      item.classList.toggle("current", Number(item.dataset.index) === state.index);
    }
    $("audio-hint").hidden = !state.refused;
    document.title = `${state.playing ? "▶ " : ""}${track.title} — KevoMusic`;
  }

  function renderShellFlag() {
    const flag = $("shell-flag");
    flag.dataset.desktop = flagAtStart;
    $("shell-flag-text").textContent = flagAtStart
      ? "Открыто в KevoMusic Desktop"
      : "Открыто в браузере";
    flag.title = flagAtStart
      ? "window.__KEVO_DESKTOP__ был true, когда запустился первый скрипт страницы"
      : "window.__KEVO_DESKTOP__ не был задан, когда запустился первый скрипт страницы";
  }

  function logCommand(method, source) {
    const log = $("log");
    log.querySelector(".empty")?.remove();
    const item = document.createElement("li");
    const time = new Date().toLocaleTimeString("ru-RU");
    const names = { togglePlay: "Играть / пауза", next: "Следующий", prev: "Предыдущий" };
    item.innerHTML = `<code></code><span class="what"></span><time></time>`;
    item.querySelector("code").textContent = method;
    item.querySelector(".what").textContent = `${names[method]} · ${source}`;
    item.querySelector("time").textContent = time;
    log.prepend(item);
    while (log.children.length > 6) log.lastElementChild.remove();
  }

  function tick() {
    const track = TRACKS[state.index];
    const now = elapsed();
    $("elapsed").textContent = clock(Math.min(now, track.duration));
    $("bar").style.width = `${Math.min(100, (now / track.duration) * 100)}%`;
    $("audio-hint").hidden = !state.refused;
  }

  // The cover shows a ring of the music's spectrum; with no sound (paused,
  // or audio not allowed yet) the ring breathes slowly instead.
  function drawScope(time) {
    const canvas = $("scope");
    const context = canvas.getContext("2d");
    const { width, height } = canvas;
    context.clearRect(0, 0, width, height);
    const analyser = scope && scope.context.state === "running" ? scope.analyser : null;
    const bins = 64;
    let levels = new Array(bins).fill(0);
    if (analyser && !audio.paused) {
      const data = new Uint8Array(analyser.frequencyBinCount);
      analyser.getByteFrequencyData(data);
      // Mirrored, low frequencies at the top, so the ring stays symmetric.
      const half = bins / 2;
      levels = levels.map((_, i) => {
        const k = i < half ? i : bins - 1 - i;
        return data[Math.floor(Math.pow(k / half, 1.5) * data.length * 0.6)] / 255;
      });
    } else {
      const breath = 0.08 + 0.04 * Math.sin(time / 900);
      levels = levels.map((_, i) => breath * (0.6 + 0.4 * Math.sin(i * 0.7 + time / 1400)));
    }
    const hue = TRACKS[state.index].hue;
    context.translate(width / 2, height / 2);
    context.lineCap = "round";
    for (let i = 0; i < bins; i++) {
      const angle = (i / bins) * Math.PI * 2 - Math.PI / 2;
      const inner = width * 0.2;
      const outer = inner + 6 + levels[i] * width * 0.2;
      context.strokeStyle = `oklch(${0.62 + levels[i] * 0.3} 0.12 ${hue} / ${0.35 + levels[i] * 0.65})`;
      context.lineWidth = 5;
      context.beginPath();
      context.moveTo(Math.cos(angle) * inner, Math.sin(angle) * inner);
      context.lineTo(Math.cos(angle) * outer, Math.sin(angle) * outer);
      context.stroke();
    }
    context.setTransform(1, 0, 0, 1, 0, 0);
    requestAnimationFrame(drawScope);
  }

  // --- mini-player --------------------------------------------------------

  function broadcast() {
    if (!channel) return;
    const track = TRACKS[state.index];
    channel.postMessage({
      type: "state",
      index: state.index,
      title: track.title,
      artist: track.artist,
      hue: track.hue,
      playing: state.playing,
      elapsed: elapsed(),
      duration: track.duration,
    });
  }

  if (channel) {
    channel.onmessage = ({ data }) => {
      if (data?.type === "command" && Object.hasOwn(commands, data.method)) {
        run(data.method, "мини-плеер");
      } else if (data?.type === "hello") {
        broadcast();
      }
    };
  }

  // --- start ----------------------------------------------------------------

  $("toggle").addEventListener("click", () => run("togglePlay"));
  $("next").addEventListener("click", () => run("next"));
  $("prev").addEventListener("click", () => run("prev"));
  document.addEventListener("keydown", (event) => {
    if (event.code === "Space" && event.target === document.body) {
      event.preventDefault();
      run("togglePlay");
    }
  });
  // The cover's scope listens to the element once the user has clicked
  // (an audio context may only start then); a refused play is retried.
  document.addEventListener("pointerdown", () => {
    if (!scope) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (Context) {
        try {
          const context = new Context();
          const analyser = context.createAnalyser();
          analyser.fftSize = 256;
          analyser.smoothingTimeConstant = 0.82;
          context.createMediaElementSource(audio).connect(analyser).connect(context.destination);
          scope = { context, analyser };
        } catch (_) {
          scope = null;
        }
      }
    }
    if (scope) scope.context.resume().catch(() => {});
  });
  // A click anywhere but on a control starts what was refused; the controls
  // do what they say themselves.
  document.addEventListener("click", (event) => {
    if (state.refused && !event.target.closest("button, .playlist li")) run("togglePlay");
  });

  select(state.index);
  renderPlaylist();
  renderShellFlag();
  render();
  setInterval(tick, 250);
  setInterval(() => state.playing && broadcast(), 1000);
  requestAnimationFrame(drawScope);
  window.kevoReport({ page: "index", event: "load", desktopFlag: flagAtStart, href: location.href });
})();
