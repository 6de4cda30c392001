/*
 * Supplies ready-made parameter sets to tests that loop over the classes. A test takes an entry of
 * paramClasses and gets either a bare object from made or, from populated, one that was reset,
 * given base fields and then passed to the entry's own populate function. Because the reset comes
 * first, a populate function needs to name just the fields it moves. Rod and stick values come
 * from shared helpers, since several classes contain the same blocks.
 */
#pragma once

// One table of the parameter classes for the tests: how to make each, its reset text and a way
// to set its fields away from their defaults.

#include "params/BenchParam.h"
#include "params/BinaryParam.h"
#include "params/DeviceParam.h"
#include "params/DlpGooParam.h"
#include "params/HollowParam.h"
#include "params/MaterialParam.h"
#include "params/NettyParam.h"
#include "params/PackParams.h"
#include "params/ProcessParam.h"
#include "params/ScaffoldParam.h"
#include "params/ShoesParam.h"
#include "params/TimingParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"
#include "params/WrapperParam.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace paramtest {

using namespace bvk;

using ParamPtr = std::unique_ptr<Parameter>;

// The reference form of dynamic_cast throws std::bad_cast on a wrong class, so an entry whose make
// and populate disagree fails at once instead of writing into a foreign object.
template <class T>
T& as(Parameter& p)
{
    return dynamic_cast<T&>(p);
}

struct ParamClass {
    // Number of the type in the parameter catalogue; the library tests pass it to
    // gf_paramTableName, find and similar calls.
    int type;
    // Returns a new object that the caller owns; wrap it in a ParamPtr at once, as made does.
    std::function<Parameter*()> make;
    // Reset text after the base lines; empty when the class checks its golden text elsewhere.
    const char* golden;
    // Sets fields away from their defaults, with values that test the text forms.
    std::function<void(Parameter&)> populate;
    // Keys whose value a rule after the read replaces whatever the text held.
    std::vector<QByteArray> overruled = {};
};

// A rod away from its defaults; shift keeps two rods of one set apart.
inline void populateRod(RebarSettings& rod, float shift)
{
    // Size, height and edges follow shift; cone and extend do not. With shift 1 the stump rod of a
    // tree gets size 1.8 and height 1.0015, beside 0.8 and 0.0015 on the rod of its stick part.
    rod.size = 0.8f + shift;
    rod.cone = 0.25f;
    rod.height = 1.5e-3f + shift;
    rod.extend = -0.125f;
    // The shift is cut to a whole number here: 1 gives -8, but a shift below 1 would leave -7 and
    // the two rods would agree in this field.
    rod.edges = int16_t(-7 - int(shift));
}

// The net, truss and tree entries call this too before they set their own fields, so p may be of
// any class that as can view as a StickParam.
inline void populateStick(Parameter& p)
{
    auto& s = as<StickParam>(p);
    populateRod(s.rebar, 0.f);
    s.angle = 42.5f;
    s.space = 0.75f;
    // Seven digits, one more than a text form with six significant digits can hold.
    s.area = 1234567.f;
    s.mdist = 0.3f;
    s.hitz = -1.f;
    s.egoffs = -250;
    // The largest 32-bit signed integer: a narrower field or conversion on the way would change
    // it.
    s.outin = 2147483647;
    s.solid = true;
    s.adjoin = true;
}

inline const std::vector<ParamClass>& paramClasses()
{
    // Built on the first call and kept until the program ends. As the function is inline, all
    // source files that include the header share this one table, and a reference into it stays
    // valid.
    static const std::vector<ParamClass> classes = {
        {WorkBench, [] { return new BenchParam; }, "bench_reset.cfg",
         [](Parameter& p) {
             auto& b = as<BenchParam>(p);
             b.sizeX = 250.5f;
             b.sizeY = 125.f;
             b.sizeZ = 0.001234567f;
             b.gapX = -2.f;
             b.gapY = 3.25f;
             b.numX = -2;
             b.numY = 3;
             b.radius = 4.5f;
             // Small enough that printf's %g rules write it with an exponent.
             b.extrem = 1e-7f;
             b.powder = 0.15f;
             b.fillet = 12.f;
             b.scrap = 1234567.f;
             b.scope = 131.f;
             b.single = false;
             b.pvxy = true;
             b.exsprt = true;
             b.boundary = true;
             b.exclip = true;
             b.shape = 1;
             b.galva = -4;
             b.order = 2;
             b.dynam = 3;
             b.image = "plate images/a.png";
             // Assigned, not appended, so the set has exactly these two bolts whatever the reset
             // put there. The second mixes a fraction with a plain 0.
             b.bolts = {{-60.f, -60.f, 4.5f}, {60.25f, 0.f, 4.5f}};
         }},
        {PackFlat, [] { return new PkflatParam; }, "pack_flat_reset.cfg",
         [](Parameter& p) {
             auto& f = as<PkflatParam>(p);
             f.dist = 0.5f;
             f.height = 30.f;
             f.margin = -1.5f;
             f.orient = true;
             f.hole = true;
             f.tiny = 2.5f;
             f.cover = 1.25f;
             f.angle = -15;
         }},
        {PackNest, [] { return new PknestParam; }, "pack_nest_reset.cfg",
         [](Parameter& p) {
             auto& n = as<PknestParam>(p);
             n.dist = 2.f;
             n.hole = true;
             n.axisX = {-180, 180, 30};
             // An axis of zeros differs from the -1, 1, 0 that init sets, though both yield the
             // single angle 0.
             n.axisY = {0, 0, 0};
             n.axisZ = {-45, 270, 15};
             n.precs = 0.05f;
             n.moveZ = true;
             n.lazyXY = true;
         }},
        {Material, [] { return new MaterialParam; }, "material_reset.cfg",
         [](Parameter& p) {
             auto& m = as<MaterialParam>(p);
             m.density = 4.43f;
             m.loose = 2.7f;
             m.price = 0.f;
             m.money = -7;
             m.ban_N2 = true;
         }},
        {SlicePlan, [] { return new ProcessParam; }, "",
         [](Parameter& p) {
             auto& s = as<ProcessParam>(p);
             // Moves one field in each of slic, init and nrml and one direct member; the rest of
             // the plan keeps its reset values.
             s.slic.scale[1] = 0.998f;
             s.init.fill.aglist = {0.f, 67.5f};
             s.nrml.shell.laser.power = 275.5f;
             s.init_layer = 9;
         },
         {"nrml_whole_cntr"}},
        {PrintDevice, [] { return new DeviceParam; }, "device_reset.cfg",
         [](Parameter& p) {
             auto& d = as<DeviceParam>(p);
             d.heat_temp = -20;
             d.chamb_AP = 1.5f;
             d.alarm_O2 = 0.75f;
             d.error_O2 = 0.125f;
             d.pump_speed = 50;
             d.wind_flow = 3.3f;
             d.pwdr_ratio = 1.05f;
             d.hatch_ratio = 0.9f;
             d.full_area = 0.45f;
             // The lowest 16-bit signed value.
             d.hatch_width = -32768;
             d.avg_length = true;
         }},
        {DlpGooProj, [] { return new DlpGooParam; }, "dlp_goo_reset.cfg",
         [](Parameter& p) {
             auto& g = as<DlpGooParam>(p);
             // Blanks, a semicolon, an equals sign and non-Latin letters in one value: the config
             // text consists of key=value lines, so the = inside the name must not be taken for
             // the one after the key.
             g.printer_name = QString::fromUtf8("光固化 Mono 4K; x=1");
             g.anti_aliasing = 3;
             // One more than a byte can hold.
             g.grey_level = 256;
             g.hx_resolution = 3840;
             g.vy_resolution = -2400;
             g.hx_mirror = true;
             g.lz_platform = 165.5f;
             g.exposure_dely_mode = true;
             g.turn_off_time = 0.75f;
             g.bottom_layers = 8;
             g.bottom.exposure_time = 35.f;
             g.bottom.retract.speed = 180.f;
             g.bottom.light_PWM = 200;
             g.common.second_lift.distance = 5.f;
             g.common.after_retract_time = 0.f;
             g.total_volume = 12345.6f;
             g.total_weight = 14.8f;
             g.cost_price = 0.35f;
             g.scalar_xy = 0.9995f;
             g.price_unit = QString::fromUtf8("¥/克");
             g.grey_scale = true;
             g.transition_layers = 6;
         }},
        {PackWrapper, [] { return new WrapperParam; }, "wrapper_reset.cfg",
         [](Parameter& p) {
             auto& w = as<WrapperParam>(p);
             // These members are plain texts, not nested sets; the colon, comma and blanks inside
             // must come back as they are.
             w.pkflat = "dist:1";
             w.process = "plan, 7";
             w.scaffold = "x";
             w.timing = "t 1 2 3";
         }},
        {ExtraRebar, [] { return new RebarParam; }, "rebar_reset.cfg",
         [](Parameter& p) { populateRod(as<RebarParam>(p).rebar, 0.f); }},
        {StickSuprt, [] { return new StickParam; }, "stick_reset.cfg", populateStick},
        {GridSuprt, [] { return new NettyParam; }, "netty_reset.cfg",
         [](Parameter& p) {
             populateStick(p);
             auto& n = as<NettyParam>(p);
             n.grid.thick = 0.2f;
             n.grid.base = 2.5f;
             n.grid.angle = 30.f;
             n.grid.width = 0.15f;
             n.grid.size = 0.35f;
             n.grid.offset = -0.05f;
             n.grid.blok_size = 5000;
             n.grid.blok_gap = -1;
             n.grid.link_eg = true;
             n.grid.edge_rib = true;
             n.rot_angle = 22.5f;
         }},
        {TrussSuprt, [] { return new TrussParam; }, "truss_reset.cfg",
         [](Parameter& p) {
             populateStick(p);
             auto& t = as<TrussParam>(p);
             t.truss.thick = 0.4f;
             t.truss.angle = 60.f;
             t.truss.width = 0.9f;
             t.truss.space = 3.5f;
             t.truss.extend = 4.f;
             t.truss.avoid = 0.7f;
             t.truss.reduce = -1;
             t.truss.joint = 8;
             t.truss.holes = true;
             t.truss.adjoin = true;
             t.link.thick = 0.6f;
             t.link.leafs = -3;
             // Range and limit take the two ends of a signed byte, 127 and -128, so a wrong
             // signedness shows.
             t.link.range = 127;
             t.link.limit = -128;
             t.link.verty = true;
             t.link.adjoin = true;
             t.link.disper = true;
             t.rot_angle = -15.f;
             t.min_length = 2.f;
             t.slc_thick = 0.03f;
         }},
        {TreeSuprt, [] { return new TreedParam; }, "treed_reset.cfg",
         [](Parameter& p) {
             populateStick(p);
             auto& t = as<TreedParam>(p);
             t.ramus.length = 12.f;
             t.ramus.space = 1.25f;
             t.ramus.extend = 6.f;
             t.ramus.avoid = 0.45f;
             t.ramus.scale = 1.2f;
             t.ramus.ratio = 1.75f;
             t.ramus.limit = 25.f;
             // Shift 1 keeps this rod apart from the one populateStick filled with shift 0; if a
             // reader swapped the two or read one twice, the values would differ.
             populateRod(t.stump.rod, 1.f);
             t.stump.znum = -2;
             t.stump.scale = 8.f;
             t.slc_thick = 0.06f;
             t.min_length = 1.5f;
         }},
        {HollowShoes, [] { return new ShoesParam; }, "shoes_reset.cfg",
         [](Parameter& p) {
             auto& s = as<ShoesParam>(p);
             s.angle = 30.f;
             s.shell = 4.f;
             s.thick = 1.25f;
             s.space = 6.f;
             s.size = 2.5f;
             s.hole_hz = 4.5f;
             s.hole_wxy = 1.5f;
             s.side_wxy = 2.75f;
             s.side_dis = 0.5f;
             s.error = 0.125f;
             s.min_area = 3.14159f;
             // The largest unsigned byte; read as a signed one it would come back as -1.
             s.shape = 255;
             s.altern = true;
             s.side_max = true;
         }},
        {DentalScaff, [] { return new ScaffoldParam; }, "scaffold_reset.cfg",
         [](Parameter& p) {
             auto& s = as<ScaffoldParam>(p);
             s.angle = 75.f;
             s.error = 0.02f;
             s.height = 4.f;
             s.space = 0.8f;
             s.margin = 1.5f;
             s.step = -3;
         }},
        {TimeEstimate, [] { return new TimingParam; }, "timing_reset.cfg",
         [](Parameter& p) {
             auto& t = as<TimingParam>(p);
             // The largest unsigned 16-bit value.
             t.jump_speed = 65535;
             t.first_pave = 1800;
             t.second_pave = 0;
             t.pave_mode = -56;
             t.scan_delay = -40;
             t.jump_delay = 0.25f;
             t.scan_coeff = 1750.5f;
             t.precision = 1.05f;
         }},
        {HollowMesh, [] { return new HollowParam; }, "hollow_reset.cfg",
         [](Parameter& p) {
             auto& h = as<HollowParam>(p);
             // The length is given because the data holds zero bytes: built from the literal
             // alone, the string would end after its first byte.
             h.mesh = std::string("\x03\0\0mesh\0", 8);
             h.image = std::string("\x89PNG\r\n\x1a\n\0", 9);
             h.format = "jpg";
             h.sizeX = 2.5f;
             h.sizeY = 0.001234567f;
             h.sizeZ = -3.f;
             h.leaf = 0.35f;
             h.faces = -12;
         }},
        {BinaryResource, [] { return new BinaryParam; }, "binary_reset.cfg",
         [](Parameter& p) {
             auto& b = as<BinaryParam>(p);
             b.suffix = "png";
             // Seven bytes, counted as 1 + 3 + 2 + 1. Whoever changes the literal must change the
             // count as well, or the string is cut short or reads past the literal.
             b.data = std::string("\x89PNG\0\0\x01", 7);
         }},
    };
    return classes;
}

// The object is as its constructor left it; call resetDefaults on it where defaults are wanted.
inline ParamPtr made(const ParamClass& c)
{
    return ParamPtr(c.make());
}

inline ParamPtr populated(const ParamClass& c)
{
    ParamPtr p = made(c);
    p->resetDefaults();
    // Mixes a non-Latin letter, a blank and a qualifier: the text after @ is what listNamesFor
    // matches, here material PA12 and thickness 50.
    p->name = QString::fromUtf8("Set 中 1@PA12&50");
    p->date = 20260315;
    // Marks the set as belonging to a project, so its base fields are off their defaults too.
    // Callers that want an ordinary library set must put it back to 0.
    p->projectFlag = 1;
    // Runs last, so an entry may also override the base fields set above.
    c.populate(*p);
    return p;
}

} // namespace paramtest
