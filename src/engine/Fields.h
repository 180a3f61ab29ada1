// Fields: a component's saved fields, each declared once, where the member
// is. GF_FIELDS_END makes the component's `Fields(v)`, through which the
// scene reader and writer (scene/SceneIO.h) and every other visitor reach
// them.
//
//   class Rotator : public Component {
//    public:
//     GF_FIELDS_BEGIN;
//     GF_FIELD(Vec3, speed){0.f};                 // in the file as "speed"
//     GF_REQUIRED(Transform*, target) = nullptr;  // absent or null fails the load
//     GF_FIELDS_END;                              // public: it makes Fields(v)
//   };
//
// A field is a member like any other (initialised, read and written as
// before, in any access section); the macro only records it under its own
// name, keyed by its line. One field a line: fields are visited in the
// order of their lines, which is the order the writer puts them in a file.
// (Lines, not a counter: a header's lines are the same in every file that
// includes it, so every file sees the same class.) A private member that
// keeps a public name in the file (`text_` saved as "text") is
// GF_FIELD_AS("text", std::string, text_). A type with a comma in it needs
// an alias first.
//
// A class deriving from a component with fields ends its own with
// GF_FIELDS_END_AFTER(Base), and declares at least one. A component with no
// fields declares nothing. A struct that is not a component (a field of
// one) may still write `template <class V> void Fields(V& v) { v("name",
// name); }` by hand.
#pragma once

#include <utility>

namespace gf::fields {

template <int Line>
struct At {};

// The one door to the recorded fields, private ones included.
struct Access {
  template <int Line, class T, class V>
  static constexpr bool kHas = requires(T& t, V& v) {
    t.FieldAt_(v, At<Line>{});
  };
  template <int Line, class T, class V>
  static void Visit(T& t, V& v) {
    t.FieldAt_(v, At<Line>{});
  }
};

template <int Line, class T, class V>
void VisitLine(T& t, V& v) {
  if constexpr (Access::kHas<Line, T, V>) Access::Visit<Line>(t, v);
}

// Every field recorded on the lines First, First + 1, ... of the class.
template <int First, class T, class V, int... I>
void VisitLines(T& t, V& v, std::integer_sequence<int, I...>) {
  (VisitLine<First + I>(t, v), ...);
}

}  // namespace gf::fields

#define GF_FIELDS_BEGIN                                  \
  friend struct ::gf::fields::Access;                    \
  static constexpr int kFieldsFirstLine_ = __LINE__ + 1; \
  static_assert(true)

#define GF_FIELDS_END                                                                                             \
  template <class V>                                                                                              \
  void Fields(V& v) {                                                                                             \
    ::gf::fields::VisitLines<kFieldsFirstLine_>(*this, v,                                                         \
                                                std::make_integer_sequence<int, __LINE__ - kFieldsFirstLine_>{}); \
  }                                                                                                               \
  static_assert(true)

// A component that adds fields to those of the class it derives from: the
// base's come first.
#define GF_FIELDS_END_AFTER(Base)                                                                                 \
  template <class V>                                                                                              \
  void Fields(V& v) {                                                                                             \
    Base::Fields(v);                                                                                              \
    ::gf::fields::VisitLines<kFieldsFirstLine_>(*this, v,                                                         \
                                                std::make_integer_sequence<int, __LINE__ - kFieldsFirstLine_>{}); \
  }                                                                                                               \
  static_assert(true)

#define GF_FIELD_AS(key, Type, name)                \
  template <class V>                                \
  void FieldAt_(V& v, ::gf::fields::At<__LINE__>) { \
    v(key, name);                                   \
  }                                                 \
  Type name

#define GF_FIELD(Type, name) GF_FIELD_AS(#name, Type, name)

#define GF_REQUIRED(Type, name)                     \
  template <class V>                                \
  void FieldAt_(V& v, ::gf::fields::At<__LINE__>) { \
    v(#name, name, ::gf::kRequired);                \
  }                                                 \
  Type name
