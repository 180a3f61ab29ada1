/*
 * Writes each event as one JSON line to the current runtime's stream. The typed methods build the
 * fields, passing strings through Quote, and Emit puts the time, frame and event name in front.
 * They test enabled() first so that without a sink no path is built and nothing is formatted; Emit
 * tests again because it can be called directly.
 */
#include "engine/Trace.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"

namespace gf {

std::string Trace::Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars
  // they would fall below 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20)
          out += fmt::format("\\u{:04x}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace {
// A reference to the runtime's own pointer, so SetSink can assign through it. The stream is
// borrowed and must outlive its use here.
std::ostream*& Sink() { return Runtime::current().traceSink; }
}  // namespace

void Trace::SetSink(std::ostream* out) { Sink() = out; }
bool Trace::enabled() { return Sink() != nullptr; }

void Trace::Emit(std::string_view ev, std::string_view fields) {
  std::ostream* const out = Sink();
  if (!out) return;
  // Doubled braces print one, and the object stays open for the fields. The event name goes in
  // unescaped, so it must need no escaping.
  std::string line =
      fmt::format("{{\"t\":{:.4f},\"frame\":{},\"ev\":\"{}\"", Time::unscaledTimePrecise(), Time::frameCount(), ev);
  if (!fields.empty()) {
    line += ',';
    line += fields;
  }
  line += "}\n";
  out->write(line.data(), static_cast<std::streamsize>(line.size()));
}

void Trace::Log(std::string_view msg) {
  if (enabled()) Emit("log", "\"msg\":" + Quote(msg));
}
void Trace::Label(const GameObject& obj, std::string_view text) {
  if (enabled()) Emit("label", "\"path\":" + Quote(obj.Path()) + ",\"text\":" + Quote(text));
}
void Trace::Active(const GameObject& obj, bool active) {
  if (enabled()) Emit("active", "\"path\":" + Quote(obj.Path()) + ",\"active\":" + (active ? "true" : "false"));
}
void Trace::Scene(std::string_view name) {
  if (enabled()) Emit("scene", "\"name\":" + Quote(name));
}
void Trace::TimeScale(float value) {
  if (enabled()) Emit("timeScale", fmt::format("\"value\":{}", value));
}
void Trace::Audio(const GameObject& obj, std::string_view clip, std::string_view action) {
  if (enabled())
    Emit("audio", "\"path\":" + Quote(obj.Path()) + ",\"clip\":" + Quote(clip) + ",\"action\":" + Quote(action));
}
void Trace::Pref(std::string_view key, double value) {
  if (!enabled()) return;
  // JSON has no NaN or infinity: such a value is written as null.
  const std::string v = std::isfinite(value) ? fmt::format("{}", value) : std::string("null");
  Emit("pref", "\"key\":" + Quote(key) + ",\"value\":" + v);
}
void Trace::PrefBlob(std::string_view key, size_t bytes) {
  if (enabled()) Emit("prefBlob", "\"key\":" + Quote(key) + fmt::format(",\"bytes\":{}", bytes));
}
void Trace::PrefDelete(std::string_view key) {
  if (enabled()) Emit("prefDelete", "\"key\":" + Quote(key));
}
void Trace::End(int64_t frames, double simSeconds) {
  if (enabled()) {
    Emit("end", fmt::format("\"frames\":{},\"simSeconds\":{:.4f}", frames, simSeconds));
    // Emit only writes, so the last lines may still sit in the stream's buffer until this flush.
    Sink()->flush();
  }
}

}  // namespace gf
