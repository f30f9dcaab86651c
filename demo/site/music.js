// Generated music for the demo: every track is composed from a seed, a key
// and a chord progression and rendered in the page with Web Audio into a WAV
// file that an <audio> element plays, so the demo downloads no audio.
(function () {
  "use strict";

  const SCALES = {
    minor: [0, 2, 3, 5, 7, 8, 10],
    dorian: [0, 2, 3, 5, 7, 9, 10],
    major: [0, 2, 4, 5, 7, 9, 11],
    lydian: [0, 2, 4, 6, 7, 9, 11],
  };

  // Degrees are 0-based steps of the scale; a chord is built in thirds on them.
  const TRACKS = [
    { title: "Тёплый вечер", artist: "Сад Огней", bpm: 92, root: 57, scale: "minor",
      chords: [0, 5, 2, 6], seed: 11, hue: 62, bars: 24, kick: [0, 8, 11], lead: "triangle" },
    { title: "Янтарный город", artist: "Nord Kite", bpm: 108, root: 50, scale: "dorian",
      chords: [0, 3, 0, 4], seed: 23, hue: 48, bars: 24, kick: [0, 6, 8], lead: "square" },
    { title: "Полночный трамвай", artist: "Лиза Верес", bpm: 84, root: 54, scale: "minor",
      chords: [0, 3, 5, 4], seed: 37, hue: 28, bars: 20, kick: [0, 10], lead: "sine" },
    { title: "Медленный рассвет", artist: "Kevo Sessions", bpm: 76, root: 60, scale: "lydian",
      chords: [0, 1, 5, 4], seed: 41, hue: 85, bars: 20, kick: [0], lead: "triangle" },
    { title: "Ветер на крыше", artist: "Ода Лайн", bpm: 118, root: 52, scale: "major",
      chords: [5, 3, 0, 4], seed: 59, hue: 15, bars: 28, kick: [0, 4, 8, 12], lead: "square" },
  ];
  for (const track of TRACKS) track.duration = (track.bars * 4 * 60) / track.bpm;

  const frequency = (midi) => 440 * Math.pow(2, (midi - 69) / 12);

  function note(track, degree, octave) {
    const scale = SCALES[track.scale];
    const wrapped = ((degree % scale.length) + scale.length) % scale.length;
    const lift = Math.floor(degree / scale.length);
    return track.root + scale[wrapped] + 12 * (lift + octave);
  }

  // A small deterministic generator, so each track's melody is the same
  // every time it plays.
  function melodyFor(track) {
    let state = track.seed * 2654435761 >>> 0;
    const random = () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 4294967296;
    };
    const pattern = [];
    for (let step = 0; step < 32; step++) {
      pattern.push(random() < 0.62 ? Math.floor(random() * 5) : null);
    }
    return pattern;
  }

  // Plays the notes of a track into `destination` of `context`: live or
  // offline, the same music.
  class Synth {
    constructor(context, destination) {
      this.context = context;
      this.bus = destination;
      const noise = context.createBuffer(1, context.sampleRate, context.sampleRate);
      const samples = noise.getChannelData(0);
      for (let i = 0; i < samples.length; i++) samples[i] = Math.random() * 2 - 1;
      this.noise = noise;
    }

    playStep(track, melody, step, time, stepLength) {
      const inBar = step % 16;
      const bar = Math.floor(step / 16);
      const chord = track.chords[bar % track.chords.length];
      if (track.kick.includes(inBar)) this.kick(time);
      if (inBar % 4 === 2) this.hat(time, 0.12);
      if (inBar % 2 === 1 && bar % 2 === 1) this.hat(time, 0.05);
      if (inBar === 0 || inBar === 6 || inBar === 10) {
        this.tone(frequency(note(track, chord, -2)), time, stepLength * 3, "triangle", 0.32, 500);
      }
      if (inBar === 0) {
        for (const third of [0, 2, 4]) {
          const pitch = frequency(note(track, chord + third, 0));
          this.tone(pitch, time, stepLength * 15, "sawtooth", 0.035, 1100, 0.35);
          this.tone(pitch * 1.004, time, stepLength * 15, "sawtooth", 0.03, 900, 0.35);
        }
      }
      const melodic = melody[step % melody.length];
      if (melodic !== null && bar % 8 >= 2) {
        const pitch = frequency(note(track, chord + melodic, 1));
        this.tone(pitch, time, stepLength * 1.6, track.lead, track.lead === "square" ? 0.05 : 0.09, 2400);
      }
    }

    tone(pitch, time, length, type, level, cutoff, attack = 0.008) {
      const context = this.context;
      const oscillator = context.createOscillator();
      oscillator.type = type;
      oscillator.frequency.value = pitch;
      const filter = context.createBiquadFilter();
      filter.type = "lowpass";
      filter.frequency.value = cutoff;
      const envelope = context.createGain();
      envelope.gain.setValueAtTime(0.0001, time);
      envelope.gain.exponentialRampToValueAtTime(level, time + attack);
      envelope.gain.exponentialRampToValueAtTime(0.0001, time + length);
      oscillator.connect(filter).connect(envelope).connect(this.bus);
      oscillator.start(time);
      oscillator.stop(time + length + 0.05);
    }

    kick(time) {
      const context = this.context;
      const oscillator = context.createOscillator();
      oscillator.frequency.setValueAtTime(130, time);
      oscillator.frequency.exponentialRampToValueAtTime(42, time + 0.16);
      const envelope = context.createGain();
      envelope.gain.setValueAtTime(0.9, time);
      envelope.gain.exponentialRampToValueAtTime(0.0001, time + 0.38);
      oscillator.connect(envelope).connect(this.bus);
      oscillator.start(time);
      oscillator.stop(time + 0.4);
    }

    hat(time, level) {
      const context = this.context;
      const source = context.createBufferSource();
      source.buffer = this.noise;
      const filter = context.createBiquadFilter();
      filter.type = "highpass";
      filter.frequency.value = 7000;
      const envelope = context.createGain();
      envelope.gain.setValueAtTime(level, time);
      envelope.gain.exponentialRampToValueAtTime(0.0001, time + 0.05);
      source.connect(filter).connect(envelope).connect(this.bus);
      source.start(time, Math.random() * 0.5, 0.06);
    }
  }

  // 16-bit mono PCM in a WAV container.
  function wavBlob(buffer) {
    const samples = buffer.getChannelData(0);
    const bytes = new ArrayBuffer(44 + samples.length * 2);
    const view = new DataView(bytes);
    const text = (at, value) => {
      for (let i = 0; i < value.length; i++) view.setUint8(at + i, value.charCodeAt(i));
    };
    text(0, "RIFF");
    view.setUint32(4, 36 + samples.length * 2, true);
    text(8, "WAVE");
    text(12, "fmt ");
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, buffer.sampleRate, true);
    view.setUint32(28, buffer.sampleRate * 2, true);
    view.setUint16(32, 2, true);
    view.setUint16(34, 16, true);
    text(36, "data");
    view.setUint32(40, samples.length * 2, true);
    for (let i = 0; i < samples.length; i++) {
      const sample = Math.max(-1, Math.min(1, samples[i]));
      view.setInt16(44 + i * 2, sample * 0x7fff, true);
    }
    return new Blob([bytes], { type: "audio/wav" });
  }

  // Renders a whole track offline, so that an <audio> element plays it: the
  // page then has a real media element, seekable, with a duration, as a
  // streaming frontend has.
  const rendered = new Map();
  function renderTrack(index) {
    if (rendered.has(index)) return rendered.get(index);
    const track = TRACKS[index];
    const rate = 22050;
    const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    const context = new Offline(1, Math.ceil(track.duration * rate), rate);
    const master = context.createGain();
    master.gain.value = 0.8;
    const compressor = context.createDynamicsCompressor();
    compressor.threshold.value = -18;
    compressor.ratio.value = 3;
    master.connect(compressor).connect(context.destination);
    const synth = new Synth(context, master);
    const melody = melodyFor(track);
    const stepLength = 60 / track.bpm / 4;
    for (let step = 0; step < track.bars * 16; step++) {
      synth.playStep(track, melody, step, step * stepLength, stepLength);
    }
    const url = context.startRendering().then((buffer) => URL.createObjectURL(wavBlob(buffer)));
    rendered.set(index, url);
    return url;
  }

  // A square cover for the track, as a data address (the shell copies it to
  // a file for the desktop's media controls).
  function coverFor(index) {
    const track = TRACKS[index];
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 256;
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, 0, 256, 256);
    gradient.addColorStop(0, `hsl(${track.hue}, 55%, 42%)`);
    gradient.addColorStop(1, `hsl(${track.hue + 40}, 40%, 12%)`);
    context.fillStyle = gradient;
    context.fillRect(0, 0, 256, 256);
    context.fillStyle = "rgba(245, 242, 235, 0.85)";
    context.font = "600 96px system-ui, sans-serif";
    context.textAlign = "center";
    context.textBaseline = "middle";
    context.fillText(String(index + 1).padStart(2, "0"), 128, 136);
    return canvas.toDataURL("image/png");
  }

  window.KevoMusic = { TRACKS, renderTrack, coverFor };
})();
