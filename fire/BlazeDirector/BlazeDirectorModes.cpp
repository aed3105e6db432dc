/*
 * Holds the table that describes the fire command's modes, together with a lookup by name. Small
 * helpers build link rows, so that groups of links shared by several modes are written once, and
 * Build puts them together into the list that Modes keeps. The position of a row in a mode's link
 * list is the link number by which the command's handler reads or writes it, so inserting or
 * moving a link here means renumbering that handler. Mode names serve as keys in the command's
 * dispatch as well, and must match there letter for letter.
 */
#include "BlazeDirectorModes.h"

#include <cstring>

namespace blazedirector {

namespace {

// Short aliases that keep the table rows narrow. V also serves as the default kind of In and Out,
// which is why a plain value link names no kind at all.
constexpr Kind V = Kind::Value, Vec = Kind::Vector, M = Kind::Matrix, T = Kind::Text, F = Kind::Model,
               C = Kind::Collision, O = Kind::ObjectData, L = Kind::VectorList;

// In and Out differ in the output flag alone. The command turns it into the creation argument, 1
// for In and 0 for Out. The flag does not stop a handler from writing to a link: "room :: get
// rooms" declares its link with In and puts the room count there.
LinkRow In(const char* name, Kind kind = V) { return {name, kind, false}; }
LinkRow Out(const char* name, Kind kind = V) { return {name, kind, true}; }

// The links that the drawing modes share: model at 0, container id at 1, alpha at 2. A mode's own
// links therefore start at 3, which is the number the Render handlers count from. A fourth shared
// link would shift them all.
std::vector<LinkRow> Draw(std::vector<LinkRow> rest) {
  std::vector<LinkRow> links{In("fire data model", F), In("container id"), In("alpha")};
  links.insert(links.end(), rest.begin(), rest.end());
  return links;
}

// Seventeen links used by both the flames and the local smoke parameters, numbered 0 to 16. From
// "size" on they come in pairs, a value followed by its spread in percent: size at 7 and its
// spread at 8, emission interval at 15 and its spread at 16. The command reads them back in one
// fixed chain, so the order here has to stay the same as the order there.
std::vector<LinkRow> LocalVisual() {
  return {In("fire data model", F), In("particles per update"), In("default position spread scale", Vec),
          In("velocity", Vec), In("velocity spread", Vec), In("acceleration", Vec), In("acceleration spread", Vec),
          In("size"), In("size spread [%]"), In("life time"), In("life time spread [%]"), In("alpha"),
          In("alpha spread [%]"), In("rotation speed"), In("rotation speed spread [%]"), In("emission interval"),
          In("emission interval spread [%]")};
}

// Eighteen value links that follow the id and the name, so entry i sits at link 2 + i: "flammable
// [0|1]" is entry 4 and link 6, "heat resistance" is entry 8 and link 10. The command picks out
// the flammable and the two resistance entries by position, so a new name in the middle would make
// it convert the wrong fields.
const char* const kSubstanceValues[] = {"ignition temperature", "combustion temperature", "minimum temperature",
                                        "maximum temperature", "flammable [0|1]", "fuel", "fuel usage per sec",
                                        "oxygen usage per sec", "heat resistance", "cool resistance",
                                        "heating threshold", "cooling threshold", "flame temperature",
                                        "suffocation factor", "soak", "soaking factor", "evaporating factor",
                                        "soak conduction"};
// These come after the 18 values and occupy links 20 to 24.
const char* const kSubstanceVectors[] = {"visual :: substance spheres color", "visual :: flames :: color",
                                         "visual :: flames :: color spread", "visual :: smoke :: color",
                                         "visual :: smoke :: color spread"};

// Builds the set and the get mode from the same names, so that a parameter has the same link
// number in both, 25 links in total. The id stays an input either way, since it tells which
// substance is meant; the name, the values and the vectors change direction with the flag.
std::vector<LinkRow> Substance(bool set) {
  std::vector<LinkRow> links{In("substance id [0::9]")};
  links.push_back(set ? In("name [max 127 chars]", T) : Out("name", T));
  for (const char* name : kSubstanceValues) links.push_back(set ? In(name) : Out(name));
  for (const char* name : kSubstanceVectors) links.push_back(set ? In(name, Vec) : Out(name, Vec));
  return links;
}

// Runs once, from Modes. The row order is the order in which the command registers its modes, so a
// row put in the middle changes the position of those after it.
std::vector<ModeRow> Build() {
  const LinkRow model = In("fire data model", F);
  // The four state links, appended at different places: from link 1 for the whole model, from 3
  // for a part of the model, where the virtual sphere's centre and radius come first, and from 2
  // for a single sphere. The command's ReadState takes that first number as its argument.
  const std::vector<LinkRow> setState{In("state to set"), In("fuel to set [% of full capacity]"),
                                       In("temperature to set"), In("soak to set [% of full wet state]")};
  // Takes the first list by value and extends the copy, so setState can be appended to several
  // modes without growing itself.
  auto with = [](std::vector<LinkRow> a, const std::vector<LinkRow>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A row holds the name, the description, the links and the flag for links declared through the
  // channel extension; that flag is set for the two substance modes alone. "Undefined" has no
  // links and no handler in the command, which makes it a mode that does nothing. A new mode needs
  // a row here and an entry of the same name in the command's dispatch map, otherwise it can be
  // chosen but has no effect.
  return {
      {"Undefined", "Undefined", {}, false},
      {"RoomGetRooms", "room :: get rooms", {In("rooms")}, false},
      {"RoomAddToManager", "room :: add to manager", {In("added room index")}, false},
      {"RoomRemoveFromManager", "room :: remove from manager", {In("room index")}, false},
      {"RoomSetMatrix", "room :: set matrix", {In("room index"), In("matrix", M)}, false},
      {"RoomUpdate", "room :: update", {In("room index"), In("frametime")}, false},
      {"RoomGetState", "room :: get state",
       {In("room index"), Out("oxygen"), Out("oxygen max"), Out("oxygen replenish ratio"), Out("temperature"),
        Out("virtual volume")},
       false},
      {"RoomSetState", "room :: set state",
       {In("room index"), In("oxygen"), In("oxygen max"), In("oxygen replenish ratio"), In("temperature"),
        In("virtual volume")},
       false},
      {"OpeningGetOpenings", "opening :: get openings", {In("openings")}, false},
      {"OpeningAddToManager", "opening :: add to manager", {In("room 1"), In("room 2")}, false},
      {"OpeningRemoveFromManager", "opening :: remove from manager", {In("opening index")}, false},
      {"OpeningUpdate", "opening :: update", {In("opening index"), In("frametime")}, false},
      {"OpeningGetState", "opening :: get state",
       {In("opening index"), Out("room 1"), Out("room 2"), Out("oxygen exchange ratio"),
        Out("temperature exchange ratio"), Out("open state")},
       false},
      {"OpeningSetState", "opening :: set state",
       {In("opening index"), In("oxygen exchange ratio"), In("temperature exchange ratio"), In("open state")}, false},
      {"FDM_RenderSubstance", "fire data model :: render :: substance", Draw({In("force color", Vec)}), false},
      {"FDM_RenderHeat", "fire data model :: render :: heat",
       Draw({In("temperature min"), In("temperature max"), In("color :: thresholds", L)}), false},
      {"FDM_RenderFuel", "fire data model :: render :: fuel",
       Draw({In("color :: fuel full", Vec), In("color :: fuel empty", Vec)}), false},
      {"FDM_RenderBurn", "fire data model :: render :: burn",
       Draw({In("color :: neutral", Vec), In("color :: on fire", Vec), In("color :: burned out", Vec)}), false},
      {"FDM_RenderSoak", "fire data model :: render :: soak",
       Draw({In("color :: dry", Vec), In("color :: wet", Vec)}), false},
      {"FDM_RenderBoundingSphere", "fire data model :: render :: bounding sphere", Draw({In("color", Vec)}), false},
      {"FDM_RenderSphereWithNeighbors", "fire data model :: render :: sphere with neighbors",
       Draw({In("color", Vec), In("sphere index"), In("radius factor")}), false},
      {"FDM_RenderFVSS", "fire data model :: render :: flames visual spread scale", Draw({In("color", Vec)}), false},
      {"FDM_RenderLSVSS", "fire data model :: render :: local smoke visual spread scale", Draw({In("color", Vec)}),
       false},
      {"FDM_RenderSVSS", "fire data model :: render :: smoke visual spread scale",
       Draw({In("enabled color", Vec), In("disabled color", Vec)}), false},
      {"FDM_ModelSetMatrix", "fire data model :: model :: set matrix",
       {model, In("object matrix", M), In("frame time")}, false},
      {"FDM_ModelCreate", "fire data model :: model :: create",
       {Out("fire data model", F), In("collision object", C), In("object matrix", M),
        In("model source object data", O), In("sphere radius"), In("base substance id"),
        In("correction offset", Vec), In("smart fit?"), In("virtual volume")},
       false},
      {"FDM_ModelInfo", "fire data model :: model :: info",
       {model, Out("number of spheres"), Out("spheres radius"), Out("creation time"), Out("average temperature")},
       false},
      {"FDM_ModelAddToManager", "fire data model :: model :: add to manager",
       {model, In("collision object", C), In("is dynamic? [0|1]")}, false},
      {"FDM_ModelRemoveFromManager", "fire data model :: model :: remove from manager", {model}, false},
      {"FDM_ModelSetState", "fire data model :: model :: set state [whole model]", with({model}, setState), false},
      {"FDM_ModelSetStateVSB", "fire data model :: model :: set state [part of the model]",
       with({model, In("virtual sphere center", Vec), In("virtual sphere radius")}, setState), false},
      {"FDM_ModelRayTest", "fire data model :: model :: ray test",
       {model, In("ray start", Vec), In("ray dir [normalised]", Vec), In("ray length"), In("hit sphere index"),
        In("hit sphere pos", Vec), In("hit sphere radius")},
       false},
      {"FDM_ModelUpdateObjectData", "fire data model :: model :: update object data", {model}, false},
      {"FDM_VisualFlamesCreate", "fire data model :: visual :: flames :: create", {model, In("buffer size")}, false},
      {"FDM_VisualFlamesUpdateGPU", "fire data model :: visual :: flames :: update gpu", {model}, false},
      {"FDM_VisualFlamesSetParams", "fire data model :: visual :: flames :: set params", LocalVisual(), false},
      {"FDM_VisualLocalSmokeCreate", "fire data model :: visual :: local smoke :: create",
       {model, In("buffer size")}, false},
      {"FDM_VisualLocalSmokeUpdateGPU", "fire data model :: visual :: local smoke :: update gpu", {model}, false},
      {"FDM_VisualLocalSmokeSetParams", "fire data model :: visual :: local smoke :: set params", LocalVisual(),
       false},
      {"FDM_VisualSmokeSetParams", "fire data model :: visual :: smoke :: set params",
       {model, In("particles per update"), In("default position spread scale", Vec), In("velocity", Vec),
        In("velocity spread", Vec), In("size"), In("size spread [%]"), In("life time"), In("life time spread [%]"),
        In("alpha"), In("alpha spread [%]"), In("rotation speed"), In("rotation speed spread [%]"),
        In("particles collide? [0|1]"), In("visual enabled by default? [0|1]"), In("emission interval"),
        In("emission interval spread [%]"), In("start size"), In("start size spread [%]"),
        In("velocity y friction"), In("velocity y friction [%]")},
       false},
      {"FDM_ChangesSphDelete", "fire data model :: changes :: delete sphere", {model, In("sphere index")}, false},
      {"FDM_ChangesSphMove", "fire data model :: changes :: move sphere",
       {model, In("sphere index"), In("move offset [local coords]", Vec)}, false},
      {"FDM_ChangesSphLink", "fire data model :: changes :: link two spheres",
       {model, In("first sphere index"), In("second sphere index")}, false},
      {"FDM_ChangesSphSetRadius", "fire data model :: changes :: set sphere radius",
       {model, In("sphere index"), In("new radius to set")}, false},
      {"FDM_ChangesSphSetFVS", "fire data model :: changes :: set sphere flames visual scale",
       {model, In("sphere index"), In("new scale to set", Vec)}, false},
      {"FDM_ChangesSphSetSVS", "fire data model :: changes :: set sphere smoke visual scale",
       {model, In("sphere index"), In("new scale to set", Vec)}, false},
      {"FDM_ChangesSphEnableSV", "fire data model :: changes :: enable sphere smoke visual",
       {model, In("sphere index"), In("enable smoke visual? [0|1]")}, false},
      {"FDM_ChangesGeneric", "fire data model :: changes :: add generic change",
       {model, In("change :: type"), In("change :: index"), In("change :: vector", Vec), In("change :: float")},
       false},
      {"FDM_ModelAppChangesGetAmount", "fire data model :: model :: applied changes :: get amount",
       {model, Out("applied changes")}, false},
      {"FDM_ModelAppChangesGetChange", "fire data model :: model :: applied changes :: get change",
       {model, In("applied change index"), Out("change :: type"), Out("change :: index"),
        Out("change :: vector", Vec), Out("change :: float")},
       false},
      {"FDM_ModelAppChangesClear", "fire data model :: model :: applied changes :: clear", {model}, false},
      {"FDM_SphereInfo", "fire data model :: sphere :: info",
       {model, In("sphere index"), Out("substance id"), Out("substance name", T), Out("radius"),
        Out("virtual volume"), Out("temperature"), Out("fuel"), Out("fuel phase [0::1]"), Out("neighbors"),
        Out("state"), Out("suffocation [0::1]"), Out("soak"), Out("soak phase [0::1]")},
       false},
      {"FDM_SphereTouchWithTemperature", "fire data model :: sphere :: touch with temperature",
       {model, In("sphere index"), In("temperature"), In("touch with fire? [0|1]"), In("frametime")}, false},
      {"FDM_SphereSetState", "fire data model :: sphere :: set state", with({model, In("sphere index")}, setState),
       false},
      {"FDM_SpherePaintWithSubstance", "fire data model :: sphere :: paint with substance",
       {model, In("sphere index"), In("substance id")}, false},
      {"SUBST_SetParams", "substance :: set parameters", Substance(true), true},
      {"SUBST_GetParams", "substance :: get parameters", Substance(false), true},
      {"DFDMUpdate", "dynamic fire data models :: update", {In("frametime")}, false},
      {"DFDMGetDFDMs", "dynamic fire data models :: get amount", {Out("dynamic fire data models")}, false},
  };
}

}  // namespace

// Built on the first call and kept until the program ends. This avoids any dependence on the order
// in which static objects are initialised, and it keeps the row pointers handed out by FindMode
// valid, because the vector isn't changed afterwards.
const std::vector<ModeRow>& Modes() {
  static const std::vector<ModeRow> modes = Build();
  return modes;
}

// Compares names exactly, case included, and takes the first match. A null name matches nothing,
// because it is tested before strcmp could read it. An unknown name gives null, whereas
// "Undefined" gives a real row with an empty link list, so callers must test the pointer but
// needn't treat that mode specially.
const ModeRow* FindMode(const char* name) {
  for (const ModeRow& mode : Modes())
    if (name && std::strcmp(mode.name, name) == 0) return &mode;
  return nullptr;
}

}  // namespace blazedirector
