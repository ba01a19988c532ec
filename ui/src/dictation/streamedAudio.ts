// The audio a streaming recording sent on its way to the relay, kept in the page until the
// dictation is transcribed. It is the recording's second copy: when the recording files could
// not be kept (the disk filled) and the relay then fails too, the upload sends this instead.
// The frames are 16-bit little-endian mono samples at the recording's stream rate.

const WAV_HEADER_BYTES = 44;

function decodeBase64(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A PCM WAV file of 16-bit mono samples.
export function pcmWav(samples: Uint8Array, sampleRate: number): Uint8Array {
  const wav = new Uint8Array(WAV_HEADER_BYTES + samples.length);
  const view = new DataView(wav.buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) wav[offset + i] = text.charCodeAt(i);
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + samples.length, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, samples.length, true);
  wav.set(samples, WAV_HEADER_BYTES);
  return wav;
}

export class StreamedAudio {
  // Kept as they came (base64): decoding is only worth it for the rare upload that needs them.
  private frames: string[] = [];

  add(frame: string): void {
    this.frames.push(frame);
  }

  get empty(): boolean {
    return this.frames.length === 0;
  }

  // The kept audio as a WAV file; the frames are let go.
  takeWav(sampleRate: number): Uint8Array {
    const decoded = this.frames.map(decodeBase64);
    this.frames = [];
    const samples = new Uint8Array(decoded.reduce((sum, frame) => sum + frame.length, 0));
    let offset = 0;
    for (const frame of decoded) {
      samples.set(frame, offset);
      offset += frame.length;
    }
    return pcmWav(samples, sampleRate);
  }
}
