// The demo player: a playlist of generated tracks, driven by its own buttons,
// by the desktop shell through window.__kevoDesktopBridge, and by the
// mini-player window through a BroadcastChannel of this origin.
(function () {
  "use strict";

  const { TRACKS, Engine } = window.KevoMusic;
  const engine = new Engine();
  const flagAtStart = window.__kevoDemoFlagAtStart === true;
  const channel = "BroadcastChannel" in window ? new BroadcastChannel("kevo-demo") : null;

  const state = { index: 0, playing: false, elapsed: 0, startedAt: 0 };
  let bridgeCalls = 0;

  const $ = (id) => document.getElementById(id);
  const pad = (n) => String(n).padStart(2, "0");
  const clock = (seconds) => `${Math.floor(seconds / 60)}:${pad(Math.floor(seconds % 60))}`;

  function elapsed() {
    return state.playing ? state.elapsed + (performance.now() - state.startedAt) / 1000 : state.elapsed;
  }

  // --- commands -----------------------------------------------------------

  function play() {
    state.startedAt = performance.now();
    state.playing = true;
    engine.play();
  }

  function pause() {
    state.elapsed = elapsed();
    state.playing = false;
    engine.pause();
  }

  function select(index) {
    state.index = (index + TRACKS.length) % TRACKS.length;
    state.elapsed = 0;
    state.startedAt = performance.now();
    engine.load(state.index);
    if (state.playing) engine.play();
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
      select(state.index - 1);
    },
  };

  function run(method, source) {
    commands[method]();
    render();
    if (source) logCommand(method, source);
    broadcast();
  }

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
    $("audio-hint").hidden = !state.playing || engine.audible || !engine.context;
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
    if (state.playing && now >= track.duration) {
      select(state.index + 1);
      render();
      broadcast();
    }
    $("elapsed").textContent = clock(Math.min(now, track.duration));
    $("bar").style.width = `${Math.min(100, (now / track.duration) * 100)}%`;
    $("audio-hint").hidden = !state.playing || engine.audible || !engine.context;
  }

  // The cover shows a ring of the music's spectrum; with no sound (paused,
  // or audio not allowed yet) the ring breathes slowly instead.
  function drawScope(time) {
    const canvas = $("scope");
    const context = canvas.getContext("2d");
    const { width, height } = canvas;
    context.clearRect(0, 0, width, height);
    const analyser = engine.analyserNode;
    const bins = 64;
    let levels = new Array(bins).fill(0);
    if (analyser && state.playing && engine.audible) {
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
  // Autoplay rules may keep the audio context waiting for a user gesture.
  document.addEventListener("pointerdown", () => {
    if (state.playing && engine.context && !engine.audible) engine.play();
  });

  engine.load(state.index);
  renderPlaylist();
  renderShellFlag();
  render();
  setInterval(tick, 250);
  setInterval(() => state.playing && broadcast(), 1000);
  requestAnimationFrame(drawScope);
  window.kevoReport({ page: "index", event: "load", desktopFlag: flagAtStart, href: location.href });
})();
