// Media files the tests write: a sine WAV and a small MIDI tune.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <string>

namespace rivaze::media::test {

inline void putLE(QByteArray& b, unsigned v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putBE(QByteArray& b, unsigned v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A mono 16-bit 8 kHz sine WAV of ms milliseconds.
inline QByteArray sineWav(int ms, int hz = 440) {
  const int rate = 8000, n = rate * ms / 1000;
  QByteArray b("RIFF");
  putLE(b, 36 + n * 2, 4);
  b += "WAVEfmt ";
  putLE(b, 16, 4), putLE(b, 1, 2), putLE(b, 1, 2), putLE(b, rate, 4), putLE(b, rate * 2, 4), putLE(b, 2, 2), putLE(b, 16, 2);
  b += "data";
  putLE(b, n * 2, 4);
  for (int i = 0; i < n; ++i) putLE(b, static_cast<unsigned>(static_cast<short>(8000 * std::sin(2 * M_PI * hz * i / rate))) & 0xFFFF, 2);
  return b;
}

// A WAV as sound editors write it: the format chunk, optional chunks before the data (LIST,
// fact), the sample bytes given, and a pad byte after data of odd size, which then ends the
// file (the RIFF size counts it).
inline QByteArray waveFile(int format, int channels, unsigned rate, int bits, const QByteArray& data,
                           const QByteArray& before = {}, unsigned bytesPerSecond = 0) {
  const int align = channels * bits / 8;
  QByteArray b("WAVEfmt ");
  putLE(b, 16, 4), putLE(b, static_cast<unsigned>(format), 2), putLE(b, static_cast<unsigned>(channels), 2);
  putLE(b, rate, 4), putLE(b, bytesPerSecond ? bytesPerSecond : rate * static_cast<unsigned>(align), 4);
  putLE(b, static_cast<unsigned>(align), 2), putLE(b, static_cast<unsigned>(bits), 2);
  b += before;
  b += "data";
  putLE(b, static_cast<unsigned>(data.size()), 4);
  b += data;
  if (data.size() % 2) b.append('\0');
  QByteArray out("RIFF");
  putLE(out, static_cast<unsigned>(b.size()), 4);
  return out + b;
}

// n samples of an 8-bit mono sine at 8 kHz.
inline QByteArray sine8(int n, int hz = 440) {
  QByteArray d;
  for (int i = 0; i < n; ++i) d.append(static_cast<char>(128 + static_cast<int>(100 * std::sin(2 * M_PI * hz * i / 8000.0))));
  return d;
}

// A format-0 MIDI file: notes quarter notes at 480 ticks per quarter, the given tempo
// (microseconds per quarter), an optional tempo change (at tick, to tempo).
inline QByteArray midiTune(int notes, unsigned tempo = 500000, int changeTick = -1, unsigned changeTempo = 0) {
  QByteArray track;
  auto var = [&](unsigned v) {
    QByteArray tmp;
    tmp.prepend(static_cast<char>(v & 0x7F));
    while (v >>= 7) tmp.prepend(static_cast<char>((v & 0x7F) | 0x80));
    track += tmp;
  };
  var(0), track += "\xFF\x51\x03", putBE(track, tempo, 3);
  var(0), track += QByteArray("\xC0\x00", 2);  // piano
  int tick = 0;
  for (int i = 0; i < notes; ++i) {
    if (changeTick >= 0 && tick == changeTick) var(0), track += "\xFF\x51\x03", putBE(track, changeTempo, 3);
    var(0), track += "\x90", track.append(char(60 + i % 12)), track.append(char(100));
    var(480), track += "\x80", track.append(char(60 + i % 12)), track.append(char(0));
    tick += 480;
  }
  var(0), track += QByteArray("\xFF\x2F\x00", 3);
  QByteArray b("MThd");
  putBE(b, 6, 4), putBE(b, 0, 2), putBE(b, 1, 2), putBE(b, 480, 2);
  b += "MTrk";
  putBE(b, static_cast<unsigned>(track.size()), 4);
  return b + track;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace rivaze::media::test
