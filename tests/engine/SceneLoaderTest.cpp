// Scene files: what a broken file reports, that every field kind survives a
// load and a dump, and that references bind by the field's static type.
#include "engine/scene/SceneLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/scene/SceneIO.h"

namespace gf {

// A component with one field of every kind a scene can hold.
struct ProbeNested {
  float weight = 0;
  std::string label;
  template <class V>
  void Fields(V& v) {
    // The unknown-field row for "nested" expects these names in this order after "known:", so
    // renaming, adding or reordering a field here changes the message that row compares.
    v("weight", weight);
    v("label", label);
  }
};

// Fields passes each member to the visitor under the name that serves as its JSON key, so a member
// added to the class but not to Fields stays out of reach of a scene file. The visitor is a
// template parameter, which lets one list serve different kinds of walk. The defaults matter too:
// a test can tell a loaded value from an untouched one only where the two differ.
class SceneProbe : public Component {
 public:
  enum class Mode { Idle, Cruise, Boost };
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string title;
  Vec2 size{0.f};
  Vec3 offset{0.f};
  Color tint{0.f};
  Quat turn = math::Identity();
  Curve curve;
  const AudioClip* clip = nullptr;
  const Sprite* sprite = nullptr;
  // The pointer's declared type decides what a path binds to. The same "@/Ship" gives a Rigidbody
  // here and a collider in the next field, while a GameObject pointer takes the object itself.
  Rigidbody* body = nullptr;
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  Transform* anchor = nullptr;
  // A null entry keeps its slot, so the positions in the list match those in the file.
  std::vector<Camera*> cameras;
  std::vector<float> weights;
  ProbeNested nested;
  Mode mode = Mode::Idle;
  // The default is deliberately not zero: a load or dump that cleared the field instead of keeping
  // it would fail the check for 7 after the reload.
  int untouched = 7;

  template <class V>
  void Fields(V& v) {
    v("flag", flag);
    v("count", count);
    v("speed", speed);
    v("title", title);
    v("size", size);
    v("offset", offset);
    v("tint", tint);
    v("turn", turn);
    v("curve", curve);
    v("clip", clip);
    v("sprite", sprite);
    v("body", body);
    v("collider", collider);
    v("object", object);
    v("anchor", anchor);
    v("cameras", cameras);
    v("weights", weights);
    v("nested", nested);
    v("mode", mode);
    v("untouched", untouched);
  }
};

// Rejects its own values after loading, as the play-area boundary does.
class SceneRadii : public Component {
 public:
  // The defaults pass Validate (2 > 1), so a component that sets neither radius loads. The failing
  // row sets only collisionRadius to 0.5 and leaves warningRadius at 1, which shows that the check
  // sees file values and defaults together.
  float warningRadius = 1.f, collisionRadius = 2.f;
  template <class V>
  void Fields(V& v) {
    v("warningRadius", warningRadius);
    v("collisionRadius", collisionRadius);
  }
  bool Validate(std::string& error) {
    // The comparison is strict, so equal radii are refused, and so is a NaN in either one. The
    // error text is written only on refusal.
    if (collisionRadius > warningRadius) return true;
    error = "collisionRadius must be greater than warningRadius";
    return false;
  }
};

// The test program's own types, registered once like a module's.
[[maybe_unused]] const bool kTestTypesRegistered =
    Registry::Register<SceneProbe>("SceneProbe") && Registry::Register<SceneRadii>("SceneRadii");

namespace {

// The macro is a string literal, and so is the slash; wrapping the first in std::string is what
// makes the + signs join text.
std::string Fixture(const std::string& name) { return std::string(GF_FIXTURES_DIR) + "/" + name; }

// One object holding one component, as scene text.
std::string OneComponent(const std::string& component) {
  // The text is spliced in as it stands, so it must be one complete JSON object. Its place here
  // fixes what the rows expect: errors start at /objects/0/components/0, and references to the
  // owner are written "@/A".
  return R"({"objects":[{"name":"A","components":[)" + component + "]}]}";
}

struct BadScene {
  // Shown by SCOPED_TRACE when a row fails; it plays no part in the comparison.
  const char* what;
  std::string text;
  std::string message;  // the whole message after "t.json: "
};

TEST(SceneLoader, ReportsEveryKindOfErrorWithFileAndJsonPath) {
  const BadScene rows[] = {
      {"syntax error", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
       "line 2, column 16: syntax error while parsing object key - unexpected '}'; expected string literal"},
      {"unknown top-level key", R"({"objets":[]})", "/objets: unknown field (known: name)"},
      {"objects not an array", R"({"objects":{}})", "/objects: expected an array of objects, got {}"},
      {"object without name", R"({"objects":[{"tag":"X"}]})", "/objects/0: expected an object with a \"name\""},
      {"name with a slash", R"({"objects":[{"name":"A/B"}]})",
       "/objects/0/name: expected a non-empty name without '/', got \"A/B\""},
      {"unknown object key", R"({"objects":[{"name":"A","positon":[0,0,0]}]})",
       "/objects/0/positon: unknown field (known: name, tag, layer, active, position, rotation, scale)"},
      {"layer not an integer", R"({"objects":[{"name":"A","layer":1.5}]})",
       "/objects/0/layer: expected an integer, got 1.5"},
      {"layer out of range", R"({"objects":[{"name":"A","layer":32}]})",
       "/objects/0/layer: expected a layer from 0 to 31, got 32"},
      {"short vector", R"({"objects":[{"name":"A","position":[1,2]}]})",
       "/objects/0/position: expected an array of 3 numbers, got [1,2]"},
      {"duplicate root", R"({"objects":[{"name":"A"},{"name":"A"}]})",
       "/objects/1/name: another object is already called \"A\" under the scene root (object paths must be "
       "unique)"},
      {"duplicate child", R"({"objects":[{"name":"A","children":[{"name":"B"},{"name":"B"}]}]})",
       "/objects/0/children/1/name: another object is already called \"B\" under \"/A\" (object paths must be "
       "unique)"},
      {"component without type", OneComponent(R"({"mass":1})"),
       "/objects/0/components/0/type: expected a component type name, got nothing"},
      {"unknown component type", OneComponent(R"({"type":"Thruster"})"),
       "/objects/0/components/0/type: unknown component type \"Thruster\""},
      {"unknown field", OneComponent(R"({"type":"Rigidbody","mas":1})"),
       "/objects/0/components/0/mas: unknown field (known: mass, isKinematic, freezeRotation, initialVelocity)"},
      {"field on a type without fields", OneComponent(R"({"type":"SceneProbe","nested":{"weight":1,"w":2}})"),
       "/objects/0/components/0/nested/w: unknown field (known: weight, label)"},
      {"number expected", OneComponent(R"({"type":"Camera","fieldOfView":"fast"})"),
       "/objects/0/components/0/fieldOfView: expected a number, got \"fast\""},
      {"float out of range", OneComponent(R"({"type":"Camera","fieldOfView":1e40})"),
       "/objects/0/components/0/fieldOfView: expected a number in the range of a float, got 1e+40"},
      {"bool expected", OneComponent(R"({"type":"Rigidbody","isKinematic":1})"),
       "/objects/0/components/0/isKinematic: expected true or false, got 1"},
      {"string expected", OneComponent(R"({"type":"MeshRenderer","mesh":3})"),
       "/objects/0/components/0/mesh: expected a string, got 3"},
      {"rotation needs three angles", OneComponent(R"({"type":"SceneProbe","turn":[0,0,0,1]})"),
       "/objects/0/components/0/turn: expected Euler angles in degrees [x, y, z], got [0,0,0,1]"},
      {"curve out of order", OneComponent(R"({"type":"SceneProbe","curve":[[1,0],[0.5,1]]})"),
       "/objects/0/components/0/curve/1/0: curve keys must be in time order, got 0.5 after 1"},
      {"bad element in a list", OneComponent(R"({"type":"SceneProbe","weights":[1,"x"]})"),
       "/objects/0/components/0/weights/1: expected a number, got \"x\""},
      {"unknown clip", OneComponent(R"({"type":"AudioSource","clip":"clip:boom"})"),
       "/objects/0/components/0/clip: unknown clip \"clip:boom\" (known: tick, hover, fill, confirm, engine, "
       "warning, drive, wellhum, pickup, whoosh, victory, ambient)"},
      {"clip without prefix", OneComponent(R"({"type":"AudioSource","clip":"engine"})"),
       "/objects/0/components/0/clip: expected a clip \"clip:NAME\" or null, got \"engine\""},
      {"unknown sprite", OneComponent(R"({"type":"Image","sprite":"sprite:nope"})"),
       "/objects/0/components/0/sprite: unknown sprite \"sprite:nope\""},
      {"reference without @", OneComponent(R"({"type":"SceneProbe","body":"/A"})"),
       "/objects/0/components/0/body: expected a reference \"@/Path\" to an object with a Rigidbody, or null, got "
       "\"/A\""},
      {"reference to a missing object", OneComponent(R"({"type":"SceneProbe","object":"@/A/Nope"})"),
       "/objects/0/components/0/object: no object at \"/A/Nope\""},
      {"reference to a missing component", OneComponent(R"({"type":"SceneProbe","cameras":[null,"@/A"]})"),
       "/objects/0/components/0/cameras/1: \"/A\" has no Camera"},
      {"unknown shader", OneComponent(R"({"type":"MeshRenderer","shader":"glass"})"),
       "/objects/0/components/0: shader must be one of \"lit\" \"sky\" \"well\" \"grid\" \"overlay\" "
       "\"reticle\" \"dust\" \"burst\", got \"glass\""},
      {"points mesh under a shader of triangles", OneComponent(R"({"type":"MeshRenderer","mesh":"starfield"})"),
       "/objects/0/components/0: mesh \"starfield\" is made of points, which shader \"lit\" cannot draw (it draws "
       "triangles; points are drawn by \"sky\")"},
      {"points mesh in the overlay", OneComponent(R"({"type":"MeshRenderer","mesh":"starfield","shader":"overlay"})"),
       "/objects/0/components/0: mesh \"starfield\" is made of points, which shader \"overlay\" cannot draw (it "
       "draws triangles; points are drawn by \"sky\")"},
      {"component's own validation", OneComponent(R"({"type":"SceneRadii","collisionRadius":0.5})"),
       "/objects/0/components/0: collisionRadius must be greater than warningRadius"},
  };
  for (const BadScene& row : rows) {
    SCOPED_TRACE(row.what);
    // Declared inside the loop so that a row which reports nothing cannot pass on the message left
    // by the row before.
    std::string error;
    // "t.json" is only the label that starts the message; the scene text comes from memory and no
    // such file is needed. EXPECT rather than ASSERT lets the remaining rows run after a failure.
    EXPECT_EQ(SceneLoader::LoadText(row.text, "t.json", error), nullptr);
    EXPECT_EQ(error, "t.json: " + row.message);
  }
}

TEST(SceneLoader, MissingFileIsAnErrorNamingIt) {
  const std::string path = Fixture("no_such_scene.json");
  std::string error;
  EXPECT_EQ(SceneLoader::LoadFile(path, error), nullptr);
  EXPECT_EQ(error, path + ": cannot read the scene file (no such file)");
}

TEST(SceneLoader, NamesResolveInTheSceneFolderAndPathsAreKept) {
  // The last argument, 1, replaces a value already in the environment; with 0 an existing one
  // would stay and the first row would compare against the wrong folder.
  ASSERT_EQ(setenv("GAZEFLIGHT_ASSETS", "/game/assets", 1), 0);
  // Only the bare name is expanded, to folder, "/scenes/", name and ".json". A slash or a .json
  // ending marks the text as a path, which comes back unchanged, so "levels/main" does not even
  // gain an extension.
  struct {
    const char* given;
    const char* path;
  } rows[] = {
      {"main", "/game/assets/scenes/main.json"},
      {"levels/main", "levels/main"},
      {"main.json", "main.json"},
      {"/abs/scene.json", "/abs/scene.json"},
  };
  for (auto& row : rows) EXPECT_EQ(SceneLoader::PathFor(row.given), row.path) << row.given;
  // With the variable gone, the same bare name must resolve in the folder built into the test
  // program. Clearing it also keeps the made-up /game/assets from reaching later tests in this
  // process.
  unsetenv("GAZEFLIGHT_ASSETS");
  EXPECT_EQ(SceneLoader::PathFor("main"), std::string(GF_ASSETS_DIR) + "/scenes/main.json");
}

TEST(SceneLoader, BuildsObjectsDepthFirstWithTheirTransformsAndFlags) {
  std::string error;
  auto scene = SceneLoader::LoadFile(Fixture("engine_roundtrip.json"), error);
  // ASSERT stops the test here, since the lines below dereference the scene; the loader's message
  // is printed as the reason.
  ASSERT_TRUE(scene) << error;
  EXPECT_EQ(scene->name(), "roundtrip");
  std::vector<std::string> order;
  // Paths are collected in the scene's own order. Depth first means that /Ship/Cockpit/View comes
  // before the second root, /Sun; a breadth-first build would put /Sun second.
  for (auto& o : scene->objects()) order.push_back(o->Path());
  EXPECT_EQ(order, (std::vector<std::string>{"/Ship", "/Ship/Cockpit", "/Ship/Cockpit/View", "/Sun"}));

  GameObject* ship = scene->FindPath("/Ship");
  EXPECT_EQ(ship->tag, "Player");
  EXPECT_EQ(ship->layer, 5);
  EXPECT_EQ(ship->transform().localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(ship->transform().localScale(), Vec3(2.f));
  const Vec3 euler = ship->transform().localEulerAngles();
  // Angles are allowed a thousandth of a degree of rounding, while the position and scale above
  // must match exactly.
  EXPECT_NEAR(euler.x, 10.f, 1e-3f);
  EXPECT_NEAR(euler.y, 20.f, 1e-3f);
  // activeSelf is the object's own flag, so this checks what was loaded for Cockpit itself and not
  // a state taken from its parent.
  EXPECT_FALSE(scene->FindPath("/Ship/Cockpit")->activeSelf());
  EXPECT_TRUE(scene->FindPath("/Sun")->activeSelf());
  // The frame loop visits components through their type's hooks; the
  // registry's name is each component's type name.
  EXPECT_STREQ(ship->components()[2]->typeName(), "SceneProbe");
  // Components are picked by index here and in the line above, so the check depends on their order
  // on Ship in the fixture. The lookup by instance and the lookup by name must give the same
  // registry entry.
  EXPECT_EQ(Registry::FindFor(*ship->components()[1]), Registry::Find("Rigidbody"));
  // Absent fields keep the constructor's values.
  const auto* cam = scene->FindPath("/Ship/Cockpit/View")->GetComponent<Camera>();
  EXPECT_EQ(cam->fieldOfView, 60.f);
  // Compared with a freshly constructed Camera instead of a number, so a change to that default
  // does not break the test.
  EXPECT_EQ(cam->nearClipPlane, Camera().nearClipPlane);
}

TEST(SceneLoader, ReferencesBindByTheFieldsStaticType) {
  std::string error;
  auto scene = SceneLoader::LoadFile(Fixture("engine_roundtrip.json"), error);
  ASSERT_TRUE(scene) << error;
  GameObject* ship = scene->FindPath("/Ship");
  GameObject* view = scene->FindPath("/Ship/Cockpit/View");
  const auto* p = ship->GetComponent<SceneProbe>();
  ASSERT_TRUE(p);
  // "@/Ship" gives three different things to three fields.
  EXPECT_EQ(p->body, ship->GetComponent<Rigidbody>());
  EXPECT_EQ(p->collider, ship->GetComponent<SphereCollider>());  // a base type finds the derived collider
  EXPECT_EQ(p->object, view);
  EXPECT_EQ(p->anchor, &scene->FindPath("/Ship/Cockpit")->transform());
  // Both order and length count: the camera first, then a null that must not be dropped from the
  // list.
  EXPECT_EQ(p->cameras, (std::vector<Camera*>{view->GetComponent<Camera>(), nullptr}));
  // Pointers are compared, not contents: the field must hold the very clip that a lookup by name
  // returns, and the sprite below likewise.
  EXPECT_EQ(p->clip, AudioClips::Get("pickup"));
  EXPECT_EQ(p->sprite, Sprite::Get("bar_filled"));
}

TEST(SceneLoader, EveryFieldKindSurvivesADumpAndAReload) {
  std::string error;
  auto first = SceneLoader::LoadFile(Fixture("engine_roundtrip.json"), error);
  ASSERT_TRUE(first) << error;
  const std::string dumped = SceneLoader::Dump(*first);
  auto second = SceneLoader::LoadText(dumped, "dumped.json", error);
  ASSERT_TRUE(second) << error << "\n" << dumped;
  // Equal texts show that the reload lost nothing the dump had written. A field the dump leaves
  // out would be absent from both texts and still pass, which is why the reloaded values are also
  // checked one by one below.
  EXPECT_EQ(SceneLoader::Dump(*second), dumped);

  const auto* p = second->FindPath("/Ship")->GetComponent<SceneProbe>();
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->count, -4);
  EXPECT_EQ(p->speed, 0.1f);
  EXPECT_EQ(p->title, "hello \"pilot\"");
  EXPECT_EQ(p->size, Vec2(4, 5));
  EXPECT_EQ(p->offset, Vec3(0.5f, -1, 2));
  EXPECT_EQ(p->tint, Color(1, 0.5f, 0.25f, 1));
  // A quaternion and its negation are the same rotation, and their dot product is 1 or -1
  // accordingly. Without fabs, a reload that came back with the opposite sign would fail although
  // the turn is right.
  EXPECT_NEAR(std::fabs(glm::dot(p->turn, math::Euler(30, 45, 0))), 1.f, 1e-5f);
  // ASSERT, because the lines below index both keys and would read past the end of a shorter
  // curve.
  ASSERT_EQ(p->curve.keys.size(), 2u);
  EXPECT_EQ(p->curve.keys[0].outSlope, 1.f);
  EXPECT_EQ(p->curve.keys[1].value, 2.f);
  EXPECT_EQ(p->weights, (std::vector<float>{1, 2.5f}));
  EXPECT_EQ(p->nested.label, "inner");
  EXPECT_EQ(p->nested.weight, 3.f);
  EXPECT_EQ(p->mode, SceneProbe::Mode::Boost);
  EXPECT_EQ(p->untouched, 7);
  // Both scenes are alive at this point, so this also shows that the reference was bound to the
  // second scene's own Rigidbody and not to the first one's.
  EXPECT_EQ(p->body, second->FindPath("/Ship")->GetComponent<Rigidbody>());
  // Floats are written as the float they are, not as its double expansion.
  EXPECT_NE(dumped.find("\"speed\": 0.1,"), std::string::npos) << dumped;
}

TEST(SceneLoader, AFailedLoadKeepsTheRunningScene) {
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow(Fixture("engine_roundtrip.json"), error)) << error;
  // Kept to compare by address after the failed load: an equal scene built anew would not do, it
  // has to be this one.
  Scene* running = SceneManager::current();
  EXPECT_FALSE(SceneManager::LoadNow(Fixture("bad/unknown_field.json"), error));
  // LoadFile and LoadNow start the message with the path they were given, so the expected text is
  // built from the same Fixture call.
  EXPECT_EQ(error, Fixture("bad/unknown_field.json") +
                       ": /objects/0/components/0/fieldOfVeiw: unknown field (known: nearClipPlane, farClipPlane, "
                       "fieldOfView, aspect, backgroundColor)");
  EXPECT_EQ(SceneManager::current(), running);
  // The pointer staying current is not enough; the objects must also still be active, so a failed
  // load may not have begun to shut the old scene down.
  EXPECT_TRUE(running->FindPath("/Sun")->activeInHierarchy());
  // The manager's current scene is shared by the whole process, so it is dropped here rather than
  // left for the tests that follow.
  SceneManager::Unload();
}

}  // namespace
}  // namespace gf
