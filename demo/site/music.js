// Generated music for the demo: every track is a short loop composed from a
// seed, a key and a chord progression, and played live with Web Audio, so the
// demo needs no audio files and downloads nothing.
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

  class Engine {
    constructor() {
      this.context = null;
      this.track = null;
      this.bus = null;
      this.step = 0;
      this.nextTime = 0;
      this.timer = 0;
      this.playing = false;
    }

    // The audio graph is made on first use: master gain, a gentle compressor
    // and an analyser that the cover's scope reads.
    ensureContext() {
      if (this.context) return this.context;
      const AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return null;
      try {
        const context = new AudioContextType();
        const master = context.createGain();
        master.gain.value = 0.8;
        const compressor = context.createDynamicsCompressor();
        compressor.threshold.value = -18;
        compressor.ratio.value = 3;
        const analyser = context.createAnalyser();
        analyser.fftSize = 256;
        analyser.smoothingTimeConstant = 0.82;
        master.connect(compressor).connect(analyser).connect(context.destination);
        const noise = context.createBuffer(1, context.sampleRate, context.sampleRate);
        const samples = noise.getChannelData(0);
        for (let i = 0; i < samples.length; i++) samples[i] = Math.random() * 2 - 1;
        Object.assign(this, { context, master, analyser, noise });
        return context;
      } catch (error) {
        return null;
      }
    }

    get analyserNode() {
      return this.analyser || null;
    }

    // Whether the browser lets the page make sound yet (autoplay rules may
    // hold the context until the user interacts).
    get audible() {
      return !!this.context && this.context.state === "running";
    }

    load(index) {
      this.track = TRACKS[index];
      this.melody = melodyFor(this.track);
      this.step = 0;
      if (!this.context) return;
      // Notes already scheduled for the old track fade out on their own bus.
      if (this.bus) {
        const old = this.bus;
        old.gain.setTargetAtTime(0, this.context.currentTime, 0.03);
        setTimeout(() => old.disconnect(), 400);
      }
      this.bus = this.context.createGain();
      this.bus.connect(this.master);
      this.nextTime = this.context.currentTime + 0.05;
    }

    play() {
      this.playing = true;
      const context = this.ensureContext();
      if (!context) return;
      if (!this.bus) this.load(TRACKS.indexOf(this.track));
      context.resume().catch(() => {});
      this.nextTime = Math.max(this.nextTime, context.currentTime + 0.05);
      clearInterval(this.timer);
      this.timer = setInterval(() => this.schedule(), 25);
      this.schedule();
    }

    pause() {
      this.playing = false;
      clearInterval(this.timer);
      if (this.context) this.context.suspend().catch(() => {});
    }

    schedule() {
      if (!this.playing || !this.context || !this.track) return;
      const stepLength = 60 / this.track.bpm / 4;
      while (this.nextTime < this.context.currentTime + 0.12) {
        this.playStep(this.step, this.nextTime, stepLength);
        this.nextTime += stepLength;
        this.step++;
      }
    }

    playStep(step, time, stepLength) {
      const track = this.track;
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
      const melodic = this.melody[step % this.melody.length];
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

  window.KevoMusic = { TRACKS, Engine };
})();
