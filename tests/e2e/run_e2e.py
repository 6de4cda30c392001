#!/usr/bin/env python3
"""Laminora6 as a user meets it: one real process after another under an X server.

Usage: run_e2e.py --program <Laminora6> --out <folder> [--steps 1,2,...] [--wm openbox] [--fresh-clone <repo>]

The program must be a test build (it carries the test driver). The run makes a fresh HOME with
its own XDG folders and an empty application folder (settings, dumps) under a temporary folder:
the program starts as on a new installation, with no settings, and makes its parameter library
(with the starter sets) and its buffer folder in the user's XDG data and cache folders. It
writes one screenshot per step, NN-step.png, into the output folder, with the processes' output
under <out>/logs. Some input goes through real X events (xdotool): Ctrl+O and typing into the
file dialog, a click in the layout view, opening, closing with Escape and picking from the slice
plan's list, holding the layer slider. With --wm the run starts that window manager first, so
windows are framed and placed as on a desktop; every window the run meets must lie on the
screen. Exit code 0 when every step passed.
"""

import argparse
import glob
import os
import re
import shutil
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

# No byte-code files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageChops, ImageGrab  # noqa: E402

import goofile  # noqa: E402
import meshcheck  # noqa: E402
import meshgen  # noqa: E402
from driver import DriverError, Program  # noqa: E402

REFUSAL = "程序已经在运行了，请勿重新开启！如果是重启状态，请稍等软件完全退出后再重试"
RECOVERY = "检测到软件上一次异常退出，是否自动恢复零件布局?"
EXIT_QUESTION = "确定要退出"
# Windows that may show besides the main window without being a window of the program's own.
IGNORED_WINDOWS = ("QTipLabel",)
# The program's focus window when the main window has the keyboard.
MAIN_FOCUS_WINDOW = "LaminoraUIWindow"
# The free memory (MB) the program is told it has: every job is kept on disk, as a large one is.
TEST_MEMORY_MB = 1
# The parameter dialog's pages, by their menu actions.
PARAM_ACTIONS = ("actn_param_bench", "actn_param_device", "actn_param_hollow", "actn_param_shoes",
                 "actn_param_material", "actn_param_pkflat", "actn_param_pknest", "actn_param_stick",
                 "actn_param_rebar", "actn_param_slice", "actn_param_timing", "actn_param_truss",
                 "actn_param_treed", "actn_param_netty", "actn_param_scaffold", "actn_param_dlp_goo")
PASSWORD_HINT = "首选项 > 交互 > 应用场景"
# The tools of the left strip the text checks open, on the layout page and on the slice page.
LAYOUT_TOOLS = ("btn_left_trfm3d", "btn_left_dntl3d", "btn_left_sprt3d", "btn_left_func3d", "btn_left_dock")
SLICE_TOOLS = ("btn_left_revw2d",)
# The settings dock's pages.
SETTING_PAGES = ("btn_show", "btn_mouse", "btn_slice", "btn_link")
# The docked tool's other pages and the dialogs of the menus, by their actions.
DOCK_ACTIONS = ("actn_save_part", "actn_save_slice", "actn_load_buff")
DIALOG_ACTIONS = (("actn_about", "GlobalDialogUI"), ("actn_contact", "GlobalDialogUI"),
                  ("actn_license", "LicenseDialogUI"))
# The scenario whose tools show the supports and the part operations.
SCENARIO_INDUSTRY = 2
SUPPORT_KINDS = ("rdb_stick", "rdb_truss", "rdb_tree", "rdb_grid", "rdb_stage")
# The panels of the part operations by their group buttons (those that run at once have none).
FUNCTION_PANELS = (
    ("btn_place", ("place_adjust", "place_pack", "place_scaffold", "place_align")),
    ("btn_geom", ("geom_count", "geom_preview", "geom_measure", "geom_detail")),
    ("btn_edit", ("edit_repair", "edit_stretch", "edit_modify", "edit_hollow", "edit_shoes")),
    ("btn_make", ("make_clip", "make_create", "make_split")),
    ("btn_bool", ("bool_operate", "bool_exfoliate", "bool_drill", "bool_label", "bool_fortify")),
    ("btn_copy", ("copy_array", "copy_mirror", "copy_extract", "copy_study")))
CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]")
MOVED_X = 40.0
# The starter sets a new installation's parameter library holds: the run prints with them alone.
# The plan is made for the default layer thickness (mm).
THICKNESS = 0.03
STARTER_BENCH = "Starter-Platform"
MATERIAL = "Starter-Material"
PLAN = "Starter-Plan"
# The library tables of the starter sets: arranging, supports, material, plan, laser device,
# masked-light printer and time estimate.
# The nesting step's blocks (mm): one large, whose many sections the nesting voxelises for every
# rotation, and nineteen small ones; the cancelled nesting's blocks, which take long.
NEST_BLOCKS = [(16.0, 16.0, 16.0)] + [(2.0 + (i % 3), 2.0 + (i % 2), 2.0 + (i % 4)) for i in range(19)]
NEST_SET = "Starter-Nesting"
NEST_LIMIT_S = 60
CANCEL_BLOCKS = [(30.0, 30.0, 30.0)] * 3
# The label step: a block, the text typed and the rectangle dragged over its top face (pixels);
# a sunken label that deep takes at least that much off.
LABEL_BLOCK = (40.0, 24.0, 10.0)
LABEL_TEXT = "L6"
LABEL_DEPTH = 1.0
LABEL_DRAG = (120, 60)
LABEL_LEAST_MM3 = 5.0
# The sliced part that Clear removes and the new part: other footprints, other heights (mm).
CLEAR_OLD = (40.0, 40.0, 1.5)
CLEAR_NEW = (6.0, 6.0, 0.9)
# The dental wizard's crowns: (scale, squeeze in Y, segments).
CROWNS = [(1.0, 0.85, 24), (0.9, 0.8, 20), (1.1, 0.9, 28), (0.8, 1.0, 16), (1.2, 0.75, 32), (1.0, 0.95, 18),
          (0.95, 0.9, 22), (1.05, 0.8, 26)]
# The shoe-mould step: the starter set and the share of the part's volume a sound hollow keeps.
SHOES_SET = "Starter-Shoes"
SHOES_KEPT = (0.1, 0.95)
STARTER_TABLES = ("WorkBench", "PackFlat", "PackNest", "ExtraRebar", "StickSuprt", "TrussSuprt", "TreeSuprt",
                  "GridSuprt", "Material", "SlicePlan", "PrintDevice", "DlpGooProj", "TimeEstimate", "HollowShoes")


class StepFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise StepFailure(message)


class World:
    """The run's own folders and environment."""

    def __init__(self, program, out_dir):
        self.program = os.path.abspath(program)
        self.out = os.path.abspath(out_dir)
        os.makedirs(self.out, exist_ok=True)
        for old in glob.glob(os.path.join(self.out, "[0-9][0-9]-*.png")):
            os.remove(old)
        self.log_dir = os.path.join(self.out, "logs")
        shutil.rmtree(self.log_dir, ignore_errors=True)
        os.makedirs(self.log_dir)
        self.root = tempfile.mkdtemp(prefix="lam-e2e-")
        self.home = self._dir("home")
        self.runtime = self._dir("runtime")
        os.chmod(self.runtime, stat.S_IRWXU)
        self.app = self._dir("app")
        # The settings are the user's own, in the XDG config folder; nothing is written beside
        # the program.
        self.config = os.path.join(self.home, ".config", "Laminora6")
        self.files = self._dir("files")
        translations = os.path.join(os.path.dirname(self.program), "translations")
        if os.path.isdir(translations):
            os.symlink(translations, os.path.join(self.app, "translations"))
        # Nothing is set up: the program finds its library and buffer folder in the user's own
        # XDG folders, which it makes on first use.
        data_home = os.path.join(self.home, ".local", "share")
        cache_home = os.path.join(self.home, ".cache")
        self.library = os.path.join(data_home, "Laminora6", "param.db")
        # Crash dumps too go to the user's data folder, never beside the program.
        self.dumps = os.path.join(data_home, "Laminora6", "dump")
        self.buffer = os.path.join(cache_home, "Laminora6")
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": data_home,
            "XDG_CACHE_HOME": cache_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self._dir("tmp"),
            "LAM_TEST_APP_DIR": self.app,
            "LAM_TEST_MEMORY_MB": str(TEST_MEMORY_MB),
            "QT_QPA_PLATFORM": "xcb",
            "QT_QPA_PLATFORMTHEME": "",
            "LP_NUM_THREADS": "0",
            "MESA_SHADER_CACHE_DISABLE": "true",
        })
        self.env = env
        size = run_tool(["xdotool", "getdisplaygeometry"], 30)[1].split()
        self.screen = (int(size[0]), int(size[1])) if len(size) == 2 else (0, 0)
        self.log_file = open(os.path.join(self.out, "e2e.log"), "w")
        self.shots = []
        self.programs = []

    def _dir(self, relative):
        path = os.path.join(self.root, relative)
        os.makedirs(path, exist_ok=True)
        return path

    def log(self, text):
        line = "[%7.1f] %s" % (time.time() - START, text)
        print(line, flush=True)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def shot(self, program, number, step, name="@main"):
        path = os.path.join(self.out, "%02d-%s.png" % (number, step))
        program.grab(path, name)
        self.shots.append(path)
        self.log("screenshot %s" % path)
        return path

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


START = time.time()


def settings_text(text):
    """A text value of the settings files: its UTF-16 code units in decimal, joined by ","."""
    units = text.encode("utf-16-le")
    return ",".join(str(units[i] | units[i + 1] << 8) for i in range(0, len(units), 2))


# --- helpers ------------------------------------------------------------------------------------

def run_tool(args, timeout):
    """Runs another program and returns (exit code, stdout, stderr) as text decoded leniently: a
    tool may print any bytes (admesh copies the unterminated 80-byte STL header and whatever
    follows it), and only the fields the caller looks for are parsed."""
    result = subprocess.run([str(a) for a in args], capture_output=True, timeout=timeout)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def xdotool(*args):
    code, out, err = run_tool(["xdotool"] + list(args), 30)
    if code != 0:
        raise StepFailure("xdotool %s: %s" % (" ".join(map(str, args)), err.strip()))
    return out.strip()


def focus_window(win_id):
    """Gives the window the keyboard as a click would: through the window manager when one runs
    (which then also makes it the active window for the program), else directly."""
    try:
        xdotool("windowactivate", "--sync", win_id)
    except StepFailure:
        xdotool("windowfocus", "--sync", win_id)
        return
    # The window manager may count the window active while the keyboard still sits where a
    # window that just closed left it: the input focus is set as well.
    xdotool("windowfocus", win_id)
    time.sleep(0.2)


def x_focus_id():
    """The window that has the X input focus, asked of the X server alone."""
    try:
        return int(xdotool("getwindowfocus", "-f"))
    except (StepFailure, ValueError):
        return None


def window_name(program, win_id):
    """A window by the class of the program's window of that id, else by its X name."""
    if win_id in (None, 0, 1):
        return {None: "unknown", 0: "None", 1: "PointerRoot"}[win_id]
    try:
        for w in program.windows():
            if int(w["winId"]) == win_id:
                return "%s 0x%x" % (w["class"], win_id)
    except DriverError:
        pass
    name = run_tool(["xdotool", "getwindowname", win_id], 30)[1]
    return "0x%x %r" % (win_id, name.strip())


def key_state(program):
    """What decides where a key goes: the program's windows, the window it counts active, its
    focus window and the window with the X input focus."""
    active, focus = program.activation()
    return "windows %s, active %s, focus window %s, X focus %s" % (
        [w["class"] for w in own_windows(program)], active, focus, window_name(program, x_focus_id()))


def key_for_file_dialog(world, program, win_id, key):
    """Presses key in the window until a file dialog shows: under a full parallel test run a
    first press has been seen to open nothing in minutes, so it is pressed once more (logged).
    A press that opens nothing, or its dialog only late, is logged with where the keys went."""
    for attempt in (1, 2):
        focus_window(win_id)
        sent_to = x_focus_id()
        started = time.time()
        xdotool("key", key)
        if time.time() - started > 0.5:
            world.log("  xdotool key %s took %.1f s" % (key, time.time() - started))
        wait = 45 if attempt == 1 else 90
        if wait_for_window(program, "QFileDialog", wait) is not None:
            if time.time() - started > 5:
                world.log("  file dialog %.1f s after %s (press %d, X focus at the press %s)"
                          % (time.time() - started, key, attempt, window_name(program, sent_to)))
            return
        state = key_state(program)
        if attempt == 2:
            world.log("  no file dialog %d s after the second %s (X focus at the press %s; %s)"
                      % (wait, key, window_name(program, sent_to), state))
            raise StepFailure("no file dialog appeared %d s after the second %s" % (wait, key))
        world.log("  no file dialog %d s after %s (X focus at the press %s; %s); pressed again"
                  % (wait, key, window_name(program, sent_to), state))


def keyboard_to_main(world, program):
    """Makes sure keys reach the main window. A progress window shown for a moment can leave the
    program's focus window on itself after it hid while the X input focus is back on the main
    window (seen in about a third of short exports under openbox): keys then go to the hidden
    window. As a user who switches windows, the focus goes to the root window and back (logged)."""
    main = check_windows(program)["winId"]
    focus_window(main)
    end = time.time() + 1.5
    while program.activation()[1] != MAIN_FOCUS_WINDOW and time.time() < end:
        time.sleep(0.1)
    if program.activation()[1] == MAIN_FOCUS_WINDOW:
        return
    world.log("  keys would go astray: %s; the X focus leaves the main window and comes back" % key_state(program))
    root = xdotool("search", "--maxdepth", "0", "--name", "").split()[0]
    xdotool("windowfocus", "--sync", root)
    time.sleep(0.2)
    focus_window(main)
    end = time.time() + 5
    while program.activation()[1] != MAIN_FOCUS_WINDOW and time.time() < end:
        time.sleep(0.2)


def own_windows(program):
    return [w for w in program.windows() if w["class"] not in IGNORED_WINDOWS]


def check_fits(world, window, what=None):
    """The window (its own part, as the driver reports it) lies on the screen."""
    x, y, w, h = window["rect"]
    sw, sh = world.screen
    check(x >= 0 and y >= 0 and x + w <= sw and y + h <= sh,
          "%s at %s does not fit the %dx%d screen" % (what or window["class"], window["rect"], sw, sh))


def check_windows(program, extra=()):
    """The main window and exactly the expected further windows are shown, each on the screen."""
    windows = own_windows(program)
    for w in windows:
        check_fits(program.world, w)
    mains = [w for w in windows if w["class"] == "LaminoraUI"]
    others = sorted(w["class"] for w in windows if w["class"] != "LaminoraUI")
    check(len(mains) == 1, "main window shown %d times: %s" % (len(mains), windows))
    check(others == sorted(extra), "windows besides the main window: %s, expected %s" % (others, list(extra)))
    return mains[0]


def wait_for_window(program, cls, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        for w in own_windows(program):
            if w["class"] == cls:
                return w
        time.sleep(0.2)
    return None


def wait_gone(program, cls, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        if not any(w["class"] == cls for w in own_windows(program)):
            return True
        time.sleep(0.2)
    return False


def idle(program, world, answers=True, timeout=240):
    """Waits until no job runs; questions met on the way are answered yes and logged."""
    end = time.time() + timeout
    while time.time() < end:
        reply = program.idle(wait_s=max(10, end - time.time()))
        if reply.get("ok"):
            return
        if reply.get("error") == "question" and answers:
            world.log("  question while waiting: %s -> yes" % reply["question"]["text"])
            program.answer(True)
            continue
        raise StepFailure("not idle: %s" % reply)
    raise StepFailure("not idle after %d s" % timeout)


def start(world, label, expect_question=None, answer=True):
    """A start up to the shown main window; the recovery question, when expected, answered."""
    program = Program(world, label)
    check(program.connect(), "%s ended before its driver came up: %s" % (label, program.stderr()[-2000:]))
    if expect_question is not None:
        q = program.question(wait_s=120)
        check(q is not None, "no question at start, expected %s" % expect_question)
        check(expect_question in q["text"], "question %r, expected %r" % (q["text"], expect_question))
        world.log("  asked at start: %s -> %s" % (q["text"], "yes" if answer else "no"))
        program.answer(answer)
    program.started()
    idle(program, world, answers=False)
    return program


def close_cleanly(world, program):
    program.answer(True)
    program.ok("close")
    code = program.wait(timeout=120)
    check(code == 0, "exit code %s after the confirmed exit" % code)
    out = program.stdout()
    check(EXIT_QUESTION in out, "no exit question was asked")
    check_sanitizers(program)


def check_sanitizers(program):
    reports = program.sanitizer_reports()
    check(not reports, "%s: sanitizer reports: %s" % (program.label, reports[:5]))


def image_difference(a_path, b_path):
    a = Image.open(a_path).convert("RGB")
    b = Image.open(b_path).convert("RGB")
    if a.size != b.size:
        return 1.0, None
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0)
    box = diff.getbbox()
    changed = sum(1 for v in diff.getdata() if v)
    return changed / float(a.size[0] * a.size[1]), box


def changed_centre(a_path, b_path):
    """Centre of the pixels that differ between two pictures of the same widget."""
    a = Image.open(a_path).convert("L")
    b = Image.open(b_path).convert("L")
    diff = ImageChops.difference(a, b).point(lambda v: 255 if v > 24 else 0)
    w, h = diff.size
    xs = ys = n = 0
    data = diff.load()
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            if data[x, y]:
                xs += x
                ys += y
                n += 1
    if n == 0:
        return None, 0
    return (xs // n, ys // n), n * 4


def fill_file_dialog(world, program, path, real=False, timeout=90):
    """Chooses path in the file dialog the program shows (real X typing or the driver)."""
    dialog = wait_for_window(program, "QFileDialog", timeout)
    check(dialog is not None, "no file dialog appeared")
    check_fits(world, dialog)
    if real:
        focus_window(dialog["winId"])
        time.sleep(0.3)
        xdotool("type", "--delay", "5", path)
        # A key whose release the X server got late (xdotool or the server held up under load)
        # is repeated by the server after its repeat delay, as for a user's held key.
        end = time.time() + 10
        typed = program.find("fileNameEdit").get("text")
        while typed != path and time.time() < end:
            time.sleep(0.2)
            typed = program.find("fileNameEdit").get("text")
        if typed != path:
            world.log("  typed %r, the file name box shows %r; set by the driver" % (path, typed))
            program.ok("set", name="fileNameEdit", value=path)
        xdotool("key", "Return")
    else:
        program.ok("set", name="fileNameEdit", value=path)
        program.ok("key", name="fileNameEdit", key="Return")
    # A completion popup may take the first Return.
    if not wait_gone(program, "QFileDialog", 5):
        world.log("  file dialog open 5 s after Return (windows %s); Return pressed again"
                  % [w["class"] for w in own_windows(program)])
        if real:
            xdotool("key", "Return")
        else:
            program.ok("key", name="fileNameEdit", key="Return")
    if not wait_gone(program, "QFileDialog", 20):
        raise StepFailure("the file dialog stayed open (windows %s, file name box %r)"
                          % ([w["class"] for w in own_windows(program)], program.find("fileNameEdit").get("text")))


def top_z(state):
    return max((p["box"][5] for p in state["parts"] if p["dim"] != 0 and p["box"][5] < 1e19), default=0.0)


def part_rows(state):
    return {p["id"]: p for p in state["parts"]}


def tree_ids(items):
    ids = []
    for item in items:
        ids.append(item["id"])
        ids.extend(tree_ids(item["children"]))
    return ids


def admesh_volume(world, path, label):
    """The volume admesh reads in an STL file (its report kept in the log folder); the surface
    must be closed."""
    report = run_tool(["admesh", "-e", "-d", path], 60)[1]
    with open(os.path.join(world.log_dir, "admesh-%s.txt" % label), "w", encoding="utf-8") as f:
        f.write(report)
    volume = re.search(r"Volume\s*:\s*([-\d.]+)", report)
    disconnected = re.search(r"Total disconnected facets\s*:\s*(\d+)", report)
    check(volume, "admesh gives no volume for %s" % path)
    check(disconnected and int(disconnected.group(1)) == 0, "admesh: the %s part is not closed" % label)
    return float(volume.group(1))


def click_open_list(world, program, name, x, y):
    """Clicks a combo box until its list shows. Qt takes a release that it handles more than a
    double-click interval after the press opened the list as a pick of the entry under the
    pointer, which the list shows over the box: the list then closes at once. A program held up
    under load between the two meets that, so a click that opened nothing is made once more
    (logged), as a user would."""
    for attempt in (1, 2):
        xdotool("mousemove", "--sync", x, y)
        started = time.time()
        xdotool("click", "1")
        took = time.time() - started
        if took > 0.3:
            world.log("  xdotool click on %s took %.1f s" % (name, took))
        popup = wait_for_window(program, "QComboBoxPrivateContainer", 10)
        if popup is not None or attempt == 2:
            return popup
        world.log("  the list of %s did not show 10 s after a click (windows %s, value %r); clicked again"
                  % (name, [w["class"] for w in own_windows(program)], program.find(name).get("value")))


def pick_from_list(world, program, name, text):
    """Picks text from a combo box by real X input: a click opens the list, Escape closes it
    (which must not ask to quit), a second click opens it again, keys choose the entry."""
    combo = program.find(name)
    check(combo.get("visible"), "%s is not shown" % name)
    items = combo.get("items", [])
    check(text in items, "%s does not list %r: %s" % (name, text, items))
    x, y, w, h = combo["rect"]
    program.asked()
    for attempt in ("escape", "pick"):
        popup = click_open_list(world, program, name, x + w // 2, y + h // 2)
        check(popup is not None, "the list of %s did not open" % name)
        check_fits(world, popup, "the list of %s" % name)
        if attempt == "escape":
            xdotool("key", "Escape")
            check(wait_gone(program, "QComboBoxPrivateContainer", 10), "Escape left the list of %s open" % name)
            question = program.question(wait_s=1)
            if question:
                program.answer(False)
            check(question is None, "Escape that closed the list asked: %s" % (question or {}).get("text"))
    xdotool("key", "Home")
    for _ in range(items.index(text)):
        xdotool("key", "Down")
    xdotool("key", "Return")
    check(wait_gone(program, "QComboBoxPrivateContainer", 10), "the list of %s stayed open" % name)
    idle(program, world)
    chosen = program.find(name).get("text")
    check(chosen == text, "%s shows %r after picking %r" % (name, chosen, text))
    asked = [a["text"] for a in program.asked()]
    check(not any(EXIT_QUESTION in a for a in asked), "picking from %s asked to quit: %s" % (name, asked))


def saturated_colours(image, step=1):
    """Counts of the clearly coloured pixels (not grey, not dark) of an image, by colour."""
    counts = {}
    rgb = image.convert("RGB")
    w, h = rgb.size
    data = rgb.load()
    for yy in range(0, h, step):
        for xx in range(0, w, step):
            r, g, b = data[xx, yy]
            if max(r, g, b) >= 80 and max(r, g, b) - min(r, g, b) >= 60:
                counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    return counts


def colour_distance(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def row_labels(items):
    """Part id -> what its row in the part tree shows, label by label."""
    rows = {}
    for item in items:
        rows[item["id"]] = item.get("labels", {})
        rows.update(row_labels(item["children"]))
    return rows


def layer_count(box, thickness):
    """The layers of a part's height at the thickness (mm), as the slice page counts them: the
    height in whole micrometres (toward zero), divided by the thickness in micrometres."""
    height = box[5] - box[2]
    um = int(height * 1000 + 0.1) if height >= 0.001 else 0
    return um // int(round(thickness * 1000))


def press(program, name):
    """Clicks a shown widget in its middle with real X input, as a user does."""
    widget = program.find(name)
    check(widget.get("ok") and widget.get("visible"), "%s is not shown" % name)
    check(widget.get("enabled", True), "%s is disabled" % name)
    x, y, w, h = widget["rect"]
    # A move with --sync to where the pointer already is waits for a motion that never comes.
    xdotool("mousemove", x + w // 2 + 7, y + h // 2 + 7)
    xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
    xdotool("click", "1")


def click_tool_button(program, name):
    reply = program.find(name)
    check(reply.get("ok"), "no %s" % name)
    program.ok("click", name=name)


def chinese_texts(program):
    return program.ok("chinese")["texts"]


def clipped_texts(program):
    return program.ok("clipped")["texts"]


def overlapping_widgets(program):
    """Widgets of the shown windows that their layout places side by side and that still lie
    over each other (a layout squeezed below its items' sizes), one line each."""
    return ["%s over %s at %s" % (o["where"], o["over"], o["common"]) for o in program.ok("overlaps")["overlaps"]]


def settled_overlaps(world, program, wait_s=10.0):
    """The overlaps that stay: a window whose layout is still being applied (fitted after it was
    shown, later on a loaded machine) can show a squeezed row for a moment, so the query is
    repeated until it finds none or wait_s has passed."""
    end = time.time() + wait_s
    while True:
        idle(program, world)
        found = overlapping_widgets(program)
        if not found or time.time() >= end:
            return found
        time.sleep(0.25)


def check_no_overlaps(world, program, label):
    found = settled_overlaps(world, program)
    for line in found:
        world.log("  overlap: %s: %s" % (label, line))
    check(not found, "%s: %d widgets lie over their neighbours, first %s" % (label, len(found), found[:3]))


class TextCheck:
    """Collects, page by page, the shown texts cut off by their widgets and (with English
    chosen) the texts still in Chinese, with one screenshot per page."""

    def __init__(self, world, program, n, name, english):
        self.w = world
        self.p = program
        self.n = n
        self.name = name
        self.english = english
        self.clipped = []
        self.overlaps = []
        self.seen = set()
        self.pages = 0

    def page(self, label, window="@main"):
        idle(self.p, self.w)
        self.pages += 1
        for c in clipped_texts(self.p):
            key = (c["where"], c["text"])
            if key not in self.seen:
                self.seen.add(key)
                self.clipped.append("%s: %s %r needs %d px, has %d" % (label, c["where"], c["text"], c["need"], c["have"]))
        for line in settled_overlaps(self.w, self.p):
            if line not in self.seen:
                self.seen.add(line)
                self.overlaps.append("%s: %s" % (label, line))
        self.w.shot(self.p, self.n, "%s-%s" % (self.name, label), window)

    def report(self):
        for line in self.clipped:
            self.w.log("  cut off: " + line)
        for line in self.overlaps:
            self.w.log("  overlap: " + line)
        found = []
        if self.english:
            found = chinese_texts(self.p)
            for line in found:
                self.w.log("  Chinese: " + line)
        self.w.log("  %d pages checked, %d texts cut off, %d overlaps, %d in Chinese" %
                   (self.pages, len(self.clipped), len(self.overlaps), len(found)))
        check(not self.clipped, "%d texts cut off, first %s" % (len(self.clipped), self.clipped[:3]))
        check(not self.overlaps, "%d widgets lie over their neighbours, first %s" % (len(self.overlaps), self.overlaps[:3]))
        check(not found, "%d texts in Chinese with English chosen, first %s" % (len(found), found[:3]))


def visit_pages(world, program, tc):
    """The pages a new user meets: the main window on both pages with each tool of the left
    strip, the settings dock's pages and the parameter dialog's pages (the slice plan's tabs and
    the powder material's rows among them)."""
    p = program

    def page_with_tools(top, label, tools):
        p.ok("click", name=top)
        tc.page(label)
        for tool in tools:
            if p.find(tool).get("visible"):
                p.ok("click", name=tool)
                tc.page(tool[len("btn_left_"):])
                click_tool_button(p, "btn_tool_close")

    page_with_tools("btn_top_layout", "layout", LAYOUT_TOOLS)
    p.ok("click", name="actn_preference")
    for page in SETTING_PAGES:
        p.ok("click", name="tab_setting/" + page)
        tc.page("settings-" + page[len("btn_"):])
    click_tool_button(p, "btn_tool_close")
    page_with_tools("btn_top_slice", "slice", SLICE_TOOLS)
    p.ok("click", name="btn_top_layout")
    for action in PARAM_ACTIONS:
        p.ok("click", name=action)
        dialog = wait_for_window(p, "ParameterDialogUI", 20)
        check(dialog is not None, "%s opened no parameter dialog" % action)
        check_fits(world, dialog, "the parameter dialog of %s" % action)
        label = "param-" + action[len("actn_param_"):]
        if action == "actn_param_slice":
            for tab in ("btn_sect", "btn_nrml", "btn_suprt"):
                button = p.find("ParameterDialogUI/" + tab)
                if not button.get("visible"):
                    continue
                p.ok("click", name="ParameterDialogUI/" + tab)
                idle(p, world)
                bar = p.find("ParameterDialogUI/scr_pages")
                tc.page("%s-%s" % (label, tab[len("btn_"):]), "ParameterDialogUI")
                check(p.ok("scrolled", name="ParameterDialogUI/scr_pages")["y"] == 0,
                      "the slice plan's tab %s opens scrolled (%s)" % (tab, bar.get("rect")))
        else:
            tc.page(label, "ParameterDialogUI")
        p.ok("click", name="ParameterDialogUI/btn_close")
        check(wait_gone(p, "ParameterDialogUI", 20), "the parameter dialog of %s stayed open" % action)
    visit_other_pages(world, p, tc)
    check_windows(p)


def visit_other_pages(world, program, tc):
    """The pages the other scenarios, the docked tool and the dialogs show: the support tool with
    each kind of support and every panel of the part operations (the industrial scenario, where
    their tools show), the export, buffer and dialog pages; the scenario is restored after."""
    p = program
    for action in DOCK_ACTIONS:
        p.ok("click", name=action)
        tc.page("dock-" + action[len("actn_"):])
        click_tool_button(p, "btn_tool_close")
    for action, cls in DIALOG_ACTIONS:
        p.ok("click", name=action)
        dialog = wait_for_window(p, cls, 20)
        check(dialog is not None, "%s opened no dialog" % action)
        check_fits(world, dialog, "the dialog of %s" % action)
        tc.page("dialog-" + action[len("actn_"):], cls)
        p.ok("key", name=cls, key="Escape")
        check(wait_gone(p, cls, 20), "the dialog of %s stayed open" % action)
    scenario = p.find("tab_setting/cmb_dest_appl").get("value")
    choose_setting(world, p, "btn_mouse", "cmb_dest_appl", SCENARIO_INDUSTRY)
    p.ok("click", name="btn_top_layout")
    check(p.find("btn_left_sprt3d").get("visible"), "the support tool is hidden in the industrial scenario")
    p.ok("click", name="btn_left_sprt3d")
    for kind in SUPPORT_KINDS:
        p.ok("click", name="tab_tool_sprt3d/" + kind)
        tc.page("sprt3d-" + kind[len("rdb_"):])
    click_tool_button(p, "btn_tool_close")
    p.ok("click", name="btn_left_func3d")
    for group, panels in FUNCTION_PANELS:
        for panel in panels:
            p.ok("click", name="tab_tool_func3d/" + group)
            p.ok("click", name="tab_tool_func3d/rdb_" + panel)
            idle(p, world)
            if p.find("tab_tool_func3d/tab_" + panel).get("visible"):
                tc.page("func3d-" + panel)
            else:
                world.log("  the panel %s did not open without a part" % panel)
    click_tool_button(p, "btn_tool_close")
    choose_setting(world, p, "btn_mouse", "cmb_dest_appl", scenario)


def quit_in_english(program):
    program.answer(True)
    program.ok("close")
    code = program.wait(timeout=120)
    check(code == 0, "exit code %s after the confirmed exit" % code)
    check("Do you really want to quit" in program.stdout(), "the exit question was not asked in English")
    check_sanitizers(program)


def choose_language(world, program, index):
    """Chooses the interface language in Preferences and saves the settings, as a user does."""
    choose_setting(world, program, "btn_show", "cmb_ui_lang", index)


def choose_setting(world, program, page, combo, index):
    """Chooses an entry of a combo box on a page of Preferences and saves the settings; gives
    the entry chosen before."""
    p = program
    p.ok("click", name="actn_preference")
    p.ok("click", name="tab_setting/" + page)
    before = p.find("tab_setting/" + combo).get("value")
    p.ok("set", name="tab_setting/" + combo, value=index)
    p.ok("click", name="tab_setting/btn_save")
    idle(p, world)
    click_tool_button(p, "btn_tool_close")
    return before


# --- the run ------------------------------------------------------------------------------------

class Run:
    def __init__(self, world, steps, fresh_clone):
        self.w = world
        self.steps = steps
        self.fresh_clone = fresh_clone
        self.results = []
        self.main = None  # the workflow's process
        self.recovered = None  # the process the recovery step restored
        self.part = os.path.join(world.files, "part.stl")
        meshgen.write_test_part(self.part)
        self.saved = {}

    def step(self, number, name, body):
        if number not in self.steps:
            return
        self.w.log("== step %02d %s" % (number, name))
        t0 = time.time()
        try:
            body(number, name)
            self.results.append((number, name, True, ""))
            self.w.log("   passed in %.1f s" % (time.time() - t0))
        except (StepFailure, DriverError, OSError, subprocess.SubprocessError) as e:
            self.results.append((number, name, False, str(e)))
            self.w.log("   FAILED in %.1f s: %s" % (time.time() - t0, e))
            self.w.log_file.write(traceback.format_exc())
            # The whole screen as the failure left it, any window still open included.
            try:
                path = os.path.join(self.w.out, "%02d-%s-failed.png" % (number, name))
                ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(path)
                self.w.log("screenshot %s" % path)
            except OSError as grab_error:
                self.w.log("   no screenshot of the failure: %s" % grab_error)
        finally:
            # A failed step may leave its processes; only the workflow's window carries on.
            for program in self.w.programs:
                if program not in (self.main, self.recovered) and program.running():
                    self.w.log("   ending %s" % program.label)
                    program.kill_hard()

    def ensure_main(self):
        if self.main is None or self.main.proc.poll() is not None:
            self.main = start(self.w, "workflow")
        return self.main

    def check_first_start(self, p):
        """A fresh home: the library and the buffer folder are the user's own, made at start."""
        state = p.state()
        check(state["bufferDir"] == self.w.buffer, "buffer folder %r, expected %r" % (state["bufferDir"], self.w.buffer))
        for sub in ("mesh", "part", "buff", "scan"):
            check(os.path.isdir(os.path.join(self.w.buffer, sub)), "no work folder %s in the buffer folder" % sub)
        check(os.path.isfile(self.w.library), "no parameter library at %s" % self.w.library)
        bench = p.find("cmb_layt_bench")
        check(bench.get("items") == [STARTER_BENCH], "platforms listed: %s" % bench.get("items"))
        check(bench.get("text") == STARTER_BENCH, "platform shown: %r" % bench.get("text"))
        check(p.find("cmb_slic_mater").get("text") == MATERIAL, "material shown: %r" % p.find("cmb_slic_mater").get("text"))
        # Every step of both print roads finds its starter set, supports and time estimate included.
        db = sqlite3.connect("file:%s?mode=ro" % self.w.library, uri=True)
        try:
            for table in STARTER_TABLES:
                try:
                    rows = db.execute('SELECT count(*) FROM "%s"' % table).fetchone()[0]
                except sqlite3.OperationalError:
                    rows = 0  # no such table: no set of that kind
                # The slice plans: the laser plan and the masked-light plan without beam offsets.
                expected = 2 if table == "SlicePlan" else 1
                check(rows == expected, "the library holds %d sets in %s, expected %d starter sets" % (rows, table, expected))
        finally:
            db.close()
        self.w.log("  library %s, buffer folder %s" % (self.w.library, self.w.buffer))

    def import_by_drop(self, program, path):
        program.ok("drop", name="glw_layt3d", files=[path])
        idle(program, self.w)

    # 1
    def s_start(self, n, name):
        p = self.main = start(self.w, "start")
        self.check_first_start(p)
        win = check_windows(p)
        check(win["maximized"], "the main window is not maximised")
        check(not any(w["class"] == "SplashUI" for w in p.windows()), "the splash is still shown")
        self.w.shot(p, n, name)
        check_no_overlaps(self.w, p, "the main window")

    # 2
    def s_second(self, n, name):
        p = self.ensure_main()
        before = os.path.join(self.w.files, "before-second.png")
        p.grab(before)
        windows_before = own_windows(p)
        second = Program(self.w, "second")
        second.connect(timeout=120)
        code = second.wait(timeout=120)
        check(code == 0, "second start exit code %s" % code)
        check(("2 " + REFUSAL) in second.stdout(), "no refusal: %s" % second.stdout()[-500:])
        check_sanitizers(second)
        after = self.w.shot(p, n, name)
        check(own_windows(p) == windows_before, "the first instance's windows changed")
        changed, box = image_difference(before, after)
        check(changed < 0.005, "the first window changed (%.2f%% of its pixels, %s)" % (changed * 100, box))

    # 3
    def s_import(self, n, name):
        p = self.ensure_main()
        empty = os.path.join(self.w.files, "view-empty.png")
        p.grab(empty, "glw_layt3d")
        main = check_windows(p)
        opened = None
        try:
            key_for_file_dialog(self.w, p, main["winId"], "ctrl+o")
            fill_file_dialog(self.w, p, self.part, real=True, timeout=90)
        except StepFailure as e:
            # The later steps still need the part.
            opened = "Ctrl+O: %s (part imported by a drop instead)" % e
            self.w.log("  " + opened)
            p.ok("drop", name="glw_layt3d", files=[self.part])
        idle(p, self.w)
        state = p.state()
        check(10001 in part_rows(state), "no part 10001: %s" % state["parts"])
        tree = p.find("trw_ctrl_parts")
        check(10001 in tree_ids(tree.get("items", [])), "no row 10001 in the part tree")
        drawn = os.path.join(self.w.files, "view-part.png")
        p.grab(drawn, "glw_layt3d")
        centre, count = changed_centre(empty, drawn)
        check(count > 400, "the part is not drawn (%d changed pixels)" % count)
        self.saved["part_pixel"] = centre
        check_windows(p)
        self.w.shot(p, n, name)
        check(opened is None, opened)

    # 14
    def s_refused_import(self, n, name):
        """A file the import refuses stays named on the message line, in red, and makes no part."""
        p = self.ensure_main()
        broken = os.path.join(self.w.files, "broken.stl")
        with open(broken, "wb") as f:
            f.write(b"solid broken\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0\nendloop\n")
        before = sorted(part_rows(p.state()))
        self.import_by_drop(p, broken)
        line = p.find("lbl_btm_mesg")
        text = line.get("text", "")
        self.w.log("  message line: %s" % text)
        check(text == "[ broken.stl ] 导入失败：文件数据已损坏或不完整", "message line %r after the refused import" % text)
        check("#ff0000" in line.get("styleSheet", ""), "the message line is not red: %r" % line.get("styleSheet"))
        check(sorted(part_rows(p.state())) == before, "the refused file made a part")
        self.w.shot(p, n, name)
        check_windows(p)

    def close_tool(self, p, n, name):
        """The step's picture with its tool open, then the tool closed and only the main window left."""
        self.w.shot(p, n, name)
        click_tool_button(p, "btn_tool_close")
        check_windows(p)

    def select_part(self, p, real, centre=None):
        centre = centre or self.saved.get("part_pixel")
        check(centre is not None, "the part's place in the view is unknown")
        view = p.find("glw_layt3d")
        if real:
            x, y = view["rect"][0] + centre[0], view["rect"][1] + centre[1]
            # A move with --sync to where the pointer already is waits 15 s for a motion that
            # never comes: the pointer leaves the spot first.
            xdotool("mousemove", x + 20, y + 20)
            xdotool("mousemove", "--sync", x, y)
            xdotool("click", "1")
        else:
            p.ok("click", name="glw_layt3d", at=list(centre))
        idle(p, self.w)

    def export_part(self, p, path, merged=False):
        p.ok("click", name="actn_save_part")
        idle(p, self.w)
        p.ok("set", name="tab_tool_dock/cmb_part_file", value=0)
        if merged:
            # All parts in one file.
            p.ok("set", name="tab_tool_dock/cmb_part_obj", value=0)
            p.ok("set", name="tab_tool_dock/cmb_part_mode", value=1)
        p.ok("click", name="tab_tool_dock/btn_export")
        fill_file_dialog(self.w, p, path)
        idle(p, self.w)
        check(os.path.exists(path), "no part export at %s" % path)

    # 4
    def s_repair(self, n, name):
        p = self.ensure_main()
        self.select_part(p, real=True)
        click_tool_button(p, "btn_edit_repair")
        idle(p, self.w)
        tool = p.find("tab_tool_func3d")
        check(tool.get("visible"), "the function tool did not open")
        # An open mesh comes in as a sheet body, which the defect scan leaves out: the part is
        # added to the normal and hole lists by hand, as a user does.
        for check_box, kind in (("ckb_normal", "nrml"), ("ckb_hole", "hole")):
            if not p.find("tab_tool_func3d/" + check_box).get("checked"):
                p.ok("click", name="tab_tool_func3d/" + check_box)
            p.ok("click", name="tab_tool_func3d/btn_add_" + kind)
            idle(p, self.w)
            count = p.find("tab_tool_func3d/txt_" + kind).get("text")
            check(count == "1", "%s list holds %s parts" % (kind, count))
        p.ok("click", name="tab_tool_func3d/btn_okay")
        idle(p, self.w)
        self.w.shot(p, n, name)
        exported = os.path.join(self.w.files, "repaired.stl")
        self.export_part(p, exported)
        report = run_tool(["admesh", "-e", "-d", exported], 60)[1]
        with open(os.path.join(self.w.log_dir, "admesh.txt"), "w", encoding="utf-8") as f:
            f.write(report)
        disconnected = re.search(r"Total disconnected facets\s*:\s*(\d+)", report)
        reversed_ = re.search(r"Facets reversed\s*:\s*(\d+)", report)
        check(disconnected and int(disconnected.group(1)) == 0, "admesh: disconnected facets (holes) remain")
        check(reversed_ and int(reversed_.group(1)) == 0, "admesh: faces are not consistently oriented")
        click_tool_button(p, "btn_tool_close")
        check_windows(p)

    def open_operation(self, p, group, panel, what):
        """A part operation's panel opened from the tool strip, its result to replace the part
        (no backup copy kept)."""
        click_tool_button(p, "btn_edit_repair")
        idle(p, self.w)
        p.ok("click", name="tab_tool_func3d/" + group)
        p.ok("click", name="tab_tool_func3d/rdb_" + panel)
        idle(p, self.w)
        check(p.find("tab_tool_func3d/tab_" + panel).get("visible"), "the %s panel did not open" % what)
        if p.find("tab_tool_func3d/ckb_backup").get("checked"):
            p.ok("click", name="tab_tool_func3d/ckb_backup")

    # 17
    def s_drill(self, n, name):
        """Drilling the part in place from its panel: a real click on the part picks the face, OK
        drills behind the progress window (whose repaints once drew the freed mesh and crashed the
        program), the part keeps a closed surface with less volume, and undo gives it back."""
        p = self.ensure_main()
        self.select_part(p, real=True)
        before = os.path.join(self.w.files, "before-drill.stl")
        self.export_part(p, before)
        self.open_operation(p, "btn_bool", "bool_drill", "drill")
        # An eight-sided hole keeps the boolean short.
        p.ok("set", name="tab_tool_func3d/spb_edges", value=8)
        self.select_part(p, real=True)
        p.ok("click", name="tab_tool_func3d/btn_okay")
        idle(p, self.w)
        check(p.running(), "the program ended while drilling")
        self.w.shot(p, n, name)
        drilled = os.path.join(self.w.files, "drilled.stl")
        self.export_part(p, drilled)
        volumes = {}
        for label, path in (("before", before), ("drilled", drilled)):
            volumes[label] = admesh_volume(self.w, path, label)
        self.w.log("  volumes: %s" % volumes)
        check(volumes["drilled"] < volumes["before"] * 0.999, "the drill removed nothing: %s" % volumes)
        p.ok("click", name="btn_left_undo")
        idle(p, self.w)
        undone = os.path.join(self.w.files, "undone.stl")
        self.export_part(p, undone)
        report = run_tool(["admesh", "-e", "-d", undone], 60)[1]
        volume = re.search(r"Volume\s*:\s*([-\d.]+)", report)
        check(volume and abs(float(volume.group(1)) - volumes["before"]) <= 1e-3 * volumes["before"],
              "after undo the volume is %s, before the drill %.3f" % (volume and volume.group(1), volumes["before"]))
        self.close_tool(p, n, name)

    def english(self):
        """The workflow's window in English: chosen in Preferences, it takes the language at once."""
        p = self.ensure_main()
        if not self.saved.get("english"):
            choose_language(self.w, p, 1)
            self.saved["english"] = True
        return p

    def clear_layout(self, p):
        press(p, "btn_clear_part")
        idle(p, self.w)
        check(not part_rows(p.state()), "parts remain after Clear: %s" % sorted(part_rows(p.state())))

    def drop_blocks(self, p, sizes, prefix):
        files = [meshgen.write_block(os.path.join(self.w.files, "%s-%02d.stl" % (prefix, i + 1)), size)
                 for i, size in enumerate(sizes)]
        self.import_by_drop_many(p, files)
        rows = [q for q in p.state()["parts"] if q["dim"] == 3]
        check(len(rows) == len(sizes), "%d parts after dropping %d files" % (len(rows), len(sizes)))
        return files

    def import_by_drop_many(self, p, files):
        p.ok("drop", name="glw_layt3d", files=files)
        idle(p, self.w)

    def start_nesting(self, p):
        """Every part selected, the nesting chosen in the packing panel with the starter set, OK."""
        if not p.find("ckb_all").get("checked"):
            press(p, "ckb_all")
            idle(p, self.w)
        check(p.find("ckb_all").get("checked"), "Select all is not checked")
        press(p, "btn_place_packing")
        idle(p, self.w)
        check(p.find("tab_tool_func3d/tab_place_pack").get("visible"), "the packing panel did not open")
        press(p, "tab_tool_func3d/rdb_nest")
        idle(p, self.w)
        chosen = p.find("tab_tool_func3d/cmb_param").get("text")
        check(chosen == NEST_SET, "nesting set %r, expected %s" % (chosen, NEST_SET))
        p.asked()
        press(p, "tab_tool_func3d/btn_okay")

    # 19
    def s_nest(self, n, name):
        """Twenty blocks nested into the build volume from the packing panel with the starter set,
        in English: every block is placed (or the message line names those that found no room),
        and the exported parts, split into bodies, lie on the platform and reach into none of the
        others. One block is large: its sections made the nesting take minutes and gigabytes when
        the cells of every section were kept for the next."""
        p = self.english()
        self.clear_layout(p)
        self.drop_blocks(p, NEST_BLOCKS, "nest")
        t0 = time.time()
        self.start_nesting(p)
        idle(p, self.w, timeout=NEST_LIMIT_S)
        took = time.time() - t0
        line = p.find("lbl_btm_mesg").get("text", "")
        self.w.log("  nesting took %.1f s; message line: %s" % (took, line))
        exported = os.path.join(self.w.files, "nested.stl")
        self.export_part(p, exported, merged=True)
        parts = meshcheck.bodies(meshcheck.read_stl(exported))
        check(len(parts) == len(NEST_BLOCKS), "the export holds %d bodies for %d parts" % (len(parts), len(NEST_BLOCKS)))
        volumes = sorted(round(meshcheck.volume(b), 1) for b in parts)
        expected = sorted(round(x * y * z, 1) for x, y, z in NEST_BLOCKS)
        check(all(abs(a - b) <= 1e-3 * b for a, b in zip(volumes, expected)),
              "the bodies' volumes %s, the blocks' %s" % (volumes, expected))
        bench = self.platform_box()
        outside = []
        for i, body in enumerate(parts):
            b = meshcheck.box(body)
            if not all(bench[k] - 1e-3 <= b[k] and b[k + 3] <= bench[k + 3] + 1e-3 for k in range(3)):
                outside.append((i, [round(v, 2) for v in b]))
        overlaps = []
        for i in range(len(parts)):
            for j in range(i + 1, len(parts)):
                depth = meshcheck.overlap_depth(parts[i], parts[j])
                if depth > 1e-3:
                    overlaps.append((i, j, round(depth, 3)))
        self.w.log("  %d bodies, %d beside the platform %s, %d pairs overlap" % (len(parts), len(outside), bench, len(overlaps)))
        self.w.shot(p, n, name)
        check(not overlaps, "nested parts reach into each other (body, body, mm): %s" % overlaps[:5])
        if outside:
            # Only the parts the message line names may have been left beside the platform.
            check("did not fit" in line and str(len(outside)) in line,
                  "%d parts lie beside the platform %s (%s), the message line says %r" % (len(outside), bench, outside[:3], line))
        click_tool_button(p, "btn_tool_close")
        check_windows(p)

    def platform_box(self):
        """The starter platform's build volume (x0, y0, z0, x1, y1, z1) from the size the library
        stores: centred on the origin in X and Y, from 0 up."""
        db = sqlite3.connect("file:%s?mode=ro" % self.w.library, uri=True)
        try:
            config = db.execute('SELECT config FROM "WorkBench" WHERE id = ?', ("starter-platform",)).fetchone()[0]
        finally:
            db.close()
        size = re.search(r"^size=([\d.]+),([\d.]+),([\d.]+)$", config, re.M)
        check(size, "the starter platform has no size: %r" % config)
        x, y, z = (float(v) for v in size.groups())
        return (-x / 2, -y / 2, 0.0, x / 2, y / 2, z)

    # 20
    def s_cancel(self, n, name):
        """A long nesting cancelled from its progress window ends on the line that says it was
        cancelled (it once went on to say the nesting had finished)."""
        p = self.english()
        self.clear_layout(p)
        self.drop_blocks(p, CANCEL_BLOCKS, "cancel")
        self.start_nesting(p)
        progress = wait_for_window(p, "ProgressDialogUI", 30)
        check(progress is not None, "no progress window during the nesting")
        press(p, "ProgressDialogUI/btn_cancel")
        q = p.question(wait_s=20)
        check(q is not None, "Cancel asked nothing")
        self.w.log("  asked: %s -> yes" % q["text"])
        p.answer(True)
        idle(p, self.w, timeout=120)
        line = p.find("lbl_btm_mesg").get("text", "")
        self.w.log("  message line: %s" % line)
        self.w.shot(p, n, name)
        check(line.startswith("Cancelled."), "after Cancel the message line says %r" % line)
        click_tool_button(p, "btn_tool_close")
        check_windows(p)

    def drawn_part(self, p, camera, label, add):
        """Where the part add() brings into the layout shows in the view from camera (the centre
        of the pixels its drawing changes), and what add() gave."""
        pictures = []
        for when in ("empty", "drawn"):
            if when == "drawn":
                added = add()
            press(p, camera)
            idle(p, self.w)
            pictures.append(os.path.join(self.w.files, "%s-%s.png" % (label, when)))
            p.grab(pictures[-1], "glw_layt3d")
        centre, count = changed_centre(*pictures)
        check(count > 400, "the %s part is not drawn in the view of %s (%d changed pixels)" % (label, camera, count))
        return centre, added

    def volume_of(self, p, label):
        """The part's volume as admesh reads the export; its surface must be closed."""
        path = os.path.join(self.w.files, "%s.stl" % label)
        self.export_part(p, path)
        click_tool_button(p, "btn_tool_close")
        return admesh_volume(self.w, path, label)

    # 21
    def s_label(self, n, name):
        """A sunken label typed without Return and placed by dragging a rectangle on the top face
        of a block engraves the text the field shows: the block loses volume (admesh) and stays
        closed. The field's text was once taken only at Return, so the earlier (empty) text was
        engraved and nothing changed."""
        p = self.english()
        self.clear_layout(p)
        centre, block = self.drawn_part(p, "btn_cam_top", "label",
                                        lambda: self.drop_blocks(p, [LABEL_BLOCK], "label")[0])
        before = admesh_volume(self.w, block, "label-before")
        # The label is the face of the tool strip's boolean menu.
        press(p, "cmb_bool_menu/btn_tool")
        idle(p, self.w)
        check(p.find("tab_tool_func3d/tab_bool_label").get("visible"), "the label panel did not open")
        p.ok("set", name="tab_tool_func3d/spb_depth", value=LABEL_DEPTH)
        if not p.find("tab_tool_func3d/rdb_sunken").get("checked"):
            press(p, "tab_tool_func3d/rdb_sunken")
        keyboard_to_main(self.w, p)
        press(p, "tab_tool_func3d/txt_label")
        end = time.time() + 10
        while p.find("@focus").get("name") != "txt_label" and time.time() < end:
            time.sleep(0.2)
        check(p.find("@focus").get("name") == "txt_label", "a click on the label field left the keys at %s" % p.find("@focus").get("name"))
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "50", LABEL_TEXT)
        end = time.time() + 10
        while p.find("tab_tool_func3d/txt_label").get("text") != LABEL_TEXT and time.time() < end:
            time.sleep(0.2)
        typed = p.find("tab_tool_func3d/txt_label").get("text")
        check(typed == LABEL_TEXT, "the label field shows %r after typing %r (%s)" % (typed, LABEL_TEXT, key_state(p)))
        idle(p, self.w)
        view = p.find("glw_layt3d")
        x, y = view["rect"][0] + centre[0], view["rect"][1] + centre[1]
        xdotool("mousemove", "--sync", x - LABEL_DRAG[0] // 2, y - LABEL_DRAG[1] // 2)
        xdotool("mousedown", "1")
        xdotool("mousemove", "--sync", x, y)
        xdotool("mousemove", "--sync", x + LABEL_DRAG[0] // 2, y + LABEL_DRAG[1] // 2)
        xdotool("mouseup", "1")
        idle(p, self.w)
        press(p, "tab_tool_func3d/btn_okay")
        idle(p, self.w)
        line = p.find("lbl_btm_mesg").get("text", "")
        self.w.log("  message line: %s" % line)
        self.w.shot(p, n, name)
        click_tool_button(p, "btn_tool_close")
        after = self.volume_of(p, "label-after")
        self.w.log("  volumes: before %.3f, after %.3f mm^3" % (before, after))
        check(after < before - LABEL_LEAST_MM3, "the label took %.3f mm^3 off the block (%r engraved?)" % (before - after, LABEL_TEXT))
        check_windows(p)

    def slice_shown(self, p, picture):
        """The slice page with its layer view grabbed: the layers it shows (the slider's end)."""
        press(p, "btn_top_slice")
        idle(p, self.w)
        p.grab(picture, "glw_slic2d")
        slider = p.find("tab_slic_btm/sld_layer")
        return slider.get("maximum"), p.state()

    # 22
    def s_clear(self, n, name):
        """A sliced part, Clear and a new part of another height: the slice page shows no layer of
        the part that is gone (its view shows none of its outline, the slider does not end at its
        layer count), and slicing the new part gives the new part's layers."""
        p = self.english()
        self.clear_layout(p)
        empty = os.path.join(self.w.files, "clear-empty.png")
        self.slice_shown(p, empty)
        press(p, "btn_top_layout")
        idle(p, self.w)
        self.drop_blocks(p, [CLEAR_OLD], "old")
        press(p, "btn_top_slice")
        idle(p, self.w)
        press(p, "tab_slic_btm/btn_slice")
        idle(p, self.w, timeout=120)
        old_layers = int(round(CLEAR_OLD[2] / THICKNESS))
        old = os.path.join(self.w.files, "clear-old.png")
        shown, state = self.slice_shown(p, old)
        check(state["lastLayer"] == old_layers, "%d layers for the old part, %d expected" % (state["lastLayer"], old_layers))
        press(p, "btn_top_layout")
        idle(p, self.w)
        self.clear_layout(p)
        self.drop_blocks(p, [CLEAR_NEW], "new")
        now = os.path.join(self.w.files, "clear-new.png")
        shown, state = self.slice_shown(p, now)
        self.w.shot(p, n, name)
        old_changed, old_box = image_difference(empty, old)
        new_changed, new_box = image_difference(empty, now)
        self.w.log("  the old part's layers change %.2f%% of the view %s, after Clear and the new part %.2f%% %s; "
                   "slider ends at %s, %s layers held" % (old_changed * 100, old_box, new_changed * 100, new_box, shown, state["lastLayer"]))
        check(old_changed > 0.002, "the old part's layers are not drawn (%.3f%% of the view)" % (old_changed * 100))
        check(new_changed < 0.25 * old_changed, "after Clear and a new part the view still shows the old part's layers "
              "(%.2f%% of it changed, %.2f%% with the old part)" % (new_changed * 100, old_changed * 100))
        check(shown != old_layers and state["lastLayer"] != old_layers,
              "after Clear the slider ends at %s and %s layers are held: the old part's %d" % (shown, state["lastLayer"], old_layers))
        press(p, "tab_slic_btm/btn_slice")
        idle(p, self.w, timeout=120)
        new_layers = int(round(CLEAR_NEW[2] / THICKNESS))
        check(p.state()["lastLayer"] == new_layers, "%d layers for the new part, %d expected" % (p.state()["lastLayer"], new_layers))
        press(p, "btn_top_layout")
        idle(p, self.w)
        check_windows(p)

    # 23
    def s_dental(self, n, name):
        """The dental tool's crown wizard on eight crowns, in the default scenario, as a dental
        user runs it: Rotate and Nest with OK, Supports with Generate. Every crown then stands on
        supports down to the platform (the merged export split into bodies: the crowns by their
        volumes, lifted off the platform, and support bodies under each reaching it), or the
        message the program showed says why none were made."""
        p = self.english()
        self.clear_layout(p)
        files = [meshgen.write_crown(os.path.join(self.w.files, "crown-%d.stl" % (i + 1)), *c)
                 for i, c in enumerate(CROWNS)]
        self.import_by_drop_many(p, files)
        crowns = [q for q in p.state()["parts"] if q["dim"] == 3]
        check(len(crowns) == len(CROWNS), "%d parts after dropping %d crowns" % (len(crowns), len(CROWNS)))
        press(p, "btn_left_dntl3d")
        idle(p, self.w)

        def run_wizard():
            p.asked()
            press(p, "tab_tool_dntl3d/rdb_crown")
            for step in ("rdb_crwn_rot", "rdb_crwn_pack"):
                press(p, "tab_tool_dntl3d/" + step)
                idle(p, self.w)
                press(p, "tab_tool_dntl3d/btn_okay")
                idle(p, self.w, timeout=120)
            press(p, "tab_tool_dntl3d/rdb_crwn_suprt")
            idle(p, self.w)
            press(p, "tab_tool_dntl3d/btn_generate")
            idle(p, self.w, timeout=120)
            told = [a["text"] for a in p.asked()]
            line = p.find("lbl_btm_mesg").get("text", "")
            self.w.log("  told: %s; message line: %s" % (told, line))
            return told, line

        # With no crown selected each step says how to select them, and nothing is made.
        if p.find("ckb_all").get("checked"):
            press(p, "ckb_all")
            idle(p, self.w)
        check(not p.find("ckb_all").get("checked"), "the crowns stay selected")
        told, line = run_wizard()
        check(len(told) == 3 and all("Select all" in t for t in told),
              "the wizard's steps on no selected crown told %s (message line %r), not how to select them" % (told, line))
        check(not [q for q in p.state()["parts"] if q["parent"] != 0], "supports were made for no selected crown")
        press(p, "ckb_all")
        idle(p, self.w)
        check(p.find("ckb_all").get("checked"), "Select all did not select the crowns")
        told, line = run_wizard()
        self.w.shot(p, n, name)
        click_tool_button(p, "btn_tool_close")
        exported = os.path.join(self.w.files, "crowns.stl")
        self.export_part(p, exported, merged=True)
        click_tool_button(p, "btn_tool_close")
        bodies = meshcheck.bodies(meshcheck.read_stl(exported))
        volumes = [meshcheck.volume(meshgen.crown_triangles(*c)) for c in CROWNS]
        crown_bodies, others = [], []
        for body in bodies:
            v = meshcheck.volume(body)
            (crown_bodies if any(abs(v - c) <= 1e-3 * c for c in volumes) else others).append(body)
        bench = self.platform_box()
        self.w.log("  %d bodies: %d crowns, %d others" % (len(bodies), len(crown_bodies), len(others)))
        check(len(crown_bodies) == len(CROWNS), "%d of %d crowns found in the export by their volumes"
              % (len(crown_bodies), len(CROWNS)))
        unsupported = []
        for i, crown in enumerate(crown_bodies):
            c = meshcheck.box(crown)
            under = [b for b in map(meshcheck.box, others)
                     if b[0] < c[3] and c[0] < b[3] and b[1] < c[4] and c[1] < b[4] and b[5] >= c[2] - 0.5
                     and b[2] <= bench[2] + 0.05]
            if c[2] <= bench[2] + 0.05 or not under:
                unsupported.append((i, [round(v, 2) for v in c]))
        if unsupported:
            check(any(t for t in told if "support" in t.lower()) or "support" in line.lower(),
                  "%d crowns stand on no support (%s) and nothing said why: told %s, message line %r"
                  % (len(unsupported), unsupported[:3], told, line))
        check_windows(p)

    # 5
    def s_supports(self, n, name):
        p = self.ensure_main()
        # The repair leaves nothing selected; supports are designed for the selection.
        self.select_part(p, real=False)
        click_tool_button(p, "btn_left_sprt3d")
        idle(p, self.w)
        p.ok("click", name="tab_tool_sprt3d/rdb_stick")
        p.ok("click", name="tab_tool_sprt3d/btn_analyse")
        idle(p, self.w)
        p.ok("click", name="tab_tool_sprt3d/btn_generate")
        idle(p, self.w)
        state = p.state()
        supports = [q for q in state["parts"] if q["parent"] == 10001]
        check(supports, "no support rows under the part")
        tree = p.find("trw_ctrl_parts")
        check(any(s["id"] in tree_ids(tree.get("items", [])) for s in supports), "the supports have no tree rows")
        self.close_tool(p, n, name)

    # 6
    def s_slice(self, n, name):
        p = self.ensure_main()
        p.ok("click", name="btn_top_slice")
        idle(p, self.w)
        # Nothing to set: the starter plan is listed for the starter material at the default thickness.
        thick = p.find("spb_slic_thick").get("value")
        check(abs(thick - THICKNESS) < 1e-9, "thickness %s on a first start" % thick)
        # The plan picked from its list becomes the parts' plan.
        pick_from_list(self.w, p, "cmb_slic_param", PLAN)
        plans = {q["param"] for q in p.state()["parts"]}
        check(plans == {PLAN}, "the parts' plans are %s, not %s" % (sorted(plans), PLAN))
        self.check_layer_rows(p)
        # Slicing and scan planning in one run (the dental scenario fixes the choice).
        option = p.find("tab_slic_btm/cmb_option")
        if option.get("value") != 2:
            p.ok("set", name="tab_slic_btm/cmb_option", value=2)
        p.ok("click", name="tab_slic_btm/btn_slice")
        idle(p, self.w, timeout=240)
        self.check_layer_boxes(p)
        state = p.state()
        height = top_z(state)
        expected = int(round(height / THICKNESS))
        self.saved["layers"] = state["lastLayer"]
        check(state["viewMode"] in (1, 2), "the slice page is not shown (view mode %s)" % state["viewMode"])
        check(abs(state["lastLayer"] - expected) <= 1,
              "%d layers for %.3f mm at %.3f mm (expected %d)" % (state["lastLayer"], height, THICKNESS, expected))
        self.w.shot(p, n, name)
        check_windows(p)

    def check_layer_rows(self, p):
        """Every mesh part's row on the slice page counts the layers of its height at the run's thickness."""
        rows = row_labels(p.find("trw_ctrl_parts").get("items", []))
        meshes = [q for q in p.state()["parts"] if q["dim"] == 3]
        check(meshes, "no mesh parts on the slice page")
        for q in meshes:
            shown = rows.get(q["id"], {}).get("lbl_thick_layer")
            expected = layer_count(q["box"], THICKNESS)
            check(shown == str(expected), "part %d: its row shows %r layers, %.4f mm at %.3f mm make %d"
                  % (q["id"], shown, q["box"][5] - q["box"][2], THICKNESS, expected))
        self.w.log("  rows: %d parts, part 10001 shows %s layers" % (len(meshes), rows.get(10001, {}).get("lbl_thick_layer")))

    def check_layer_boxes(self, p):
        """After slicing the layer box stands on layer 1 at half the thickness, and spans every layer."""
        last = p.state()["lastLayer"]
        layer = p.find("tab_slic_btm/spb_layer")
        height = p.find("tab_slic_btm/txt_height").get("text")
        slider = p.find("tab_slic_btm/sld_layer")
        check(layer.get("value") == 1, "the layer box shows layer %s after slicing" % layer.get("value"))
        check(height == "%.3f" % (THICKNESS / 2), "layer 1 is shown at %r mm, not %.3f" % (height, THICKNESS / 2))
        check(slider.get("maximum") == last, "the layer slider ends at %s of %d layers" % (slider.get("maximum"), last))

    def choose_slice_format(self, p, suffix):
        """The slice export's tool with the file type of that suffix chosen."""
        p.ok("click", name="actn_save_slice")
        idle(p, self.w)
        files = p.find("tab_tool_dock/cmb_part_file")
        index = next((i for i, t in enumerate(files.get("items", [])) if suffix in t.lower()), None)
        check(index is not None, "no %s entry: %s" % (suffix, files.get("items")))
        p.ok("set", name="tab_tool_dock/cmb_part_file", value=index)

    # 7
    def s_layer_images(self, n, name):
        p = self.ensure_main()
        self.choose_slice_format(p, "jpg")
        # The images are packed into a zip archive beside the chosen path.
        target = os.path.join(self.w.files, "layers.jpg")
        p.ok("click", name="tab_tool_dock/btn_export")
        fill_file_dialog(self.w, p, target)
        idle(p, self.w)
        archive = os.path.join(self.w.files, "layers.zip")
        check(zipfile.is_zipfile(archive), "no layer-image archive %s: %s" % (archive, os.listdir(self.w.files)))
        images = []
        with zipfile.ZipFile(archive) as z:
            for entry in z.namelist():
                if entry.lower().endswith(".jpg"):
                    with z.open(entry) as member:
                        images.append((entry, Image.open(member).copy()))
        images = [image for _, image in sorted(images, key=lambda e: int(re.sub(r"\D", "", e[0]) or 0))]
        layers = self.saved.get("layers", 0)
        check(len(images) == layers, "%d images for %d layers" % (len(images), layers))
        middle = images[len(images) // 2].convert("L")
        white = [(x, y) for y in range(0, middle.size[1], 2) for x in range(0, middle.size[0], 2)
                 if middle.getpixel((x, y)) > 200]
        check(white, "the middle layer image has no white area")
        cx = sum(x for x, _ in white) // len(white)
        cy = sum(y for _, y in white) // len(white)
        check(middle.getpixel((cx, cy)) > 200, "not white inside the outline")
        self.close_tool(p, n, name)

    # 18
    def s_resin(self, n, name):
        """The sliced job as a GOO file with the starter printer set: each layer picture's pixel is
        the header's platform over its resolution in each axis, so the parts measured in the
        pictures with the header's pixel size have their own size; the previews show the part."""
        p = self.ensure_main()
        self.choose_slice_format(p, "goo")
        printer = p.find("tab_tool_dock/cmb_goo_param")
        check(printer.get("text") == "Starter-Resin-Printer", "printer set %r" % printer.get("text"))
        target = os.path.join(self.w.files, "print.goo")
        p.ok("click", name="tab_tool_dock/btn_export")
        fill_file_dialog(self.w, p, target)
        idle(p, self.w)
        check(os.path.isfile(target), "no GOO file: %s" % os.listdir(self.w.files))
        goo = goofile.read(target)
        width, height = goo["width"], goo["height"]
        px, py = goo["platform"][0] / width, goo["platform"][1] / height
        self.w.log("  %d layers, %d x %d px, platform %s mm" % (len(goo["layers"]), width, height, goo["platform"]))
        check(len(goo["layers"]) == self.saved.get("layers", len(goo["layers"])),
              "%d layers in the file, %s sliced" % (len(goo["layers"]), self.saved.get("layers")))
        boxes = [b for _, b in goo["layers"] if b is not None]
        check(boxes, "every layer picture is black")
        lit = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
        state = p.state()
        parts = [q["box"] for q in state["parts"] if q["dim"] != 0 and q["box"][0] < 1e19]
        size = (max(b[3] for b in parts) - min(b[0] for b in parts), max(b[4] for b in parts) - min(b[1] for b in parts))
        shown = ((lit[2] - lit[0] + 1) * px, (lit[3] - lit[1] + 1) * py)
        self.w.log("  the parts %.2f x %.2f mm, in the pictures %.2f x %.2f mm" % (size + shown))
        for axis in (0, 1):
            pixel = (px, py)[axis]
            check(abs(shown[axis] - size[axis]) <= 2 * pixel + 0.01 * size[axis],
                  "in %s the pictures show %.2f mm for %.2f mm of parts (pixel %.4f mm)"
                  % ("XY"[axis], shown[axis], size[axis], pixel))
        for label in ("small_preview", "big_preview"):
            bright = sum(1 for r, g, b in goo[label] if r + g + b > 150)
            check(bright > len(goo[label]) // 50, "the %s shows no part (%d lit pixels)" % (label, bright))
        self.close_tool(p, n, name)

    # 8
    def s_scan_export(self, n, name):
        p = self.ensure_main()
        empty = os.path.join(self.w.files, "path-view-before.png")
        p.grab(empty, "glw_slic2d")
        p.ok("click", name="tab_slic_btm/rdb_plan_path")
        idle(p, self.w)
        # The default colouring is by type.
        view = p.find("tab_slic_btm/cmb_path_view")
        check(view.get("value") == 1, "path colouring %r, expected the default by type" % view.get("text"))
        slider = p.find("tab_slic_btm/sld_layer")
        check(slider.get("visible"), "the layer slider is not shown")
        x, y, w, h = slider["rect"]
        xdotool("mousemove", "--sync", x + 6, y + h // 2)
        xdotool("mousedown", "1")
        xdotool("mousemove", "--sync", x + w // 3, y + h // 2)
        time.sleep(3.1)
        xdotool("mouseup", "1")
        idle(p, self.w)
        self.check_path_view(p, n, name)
        target = os.path.join(self.w.files, "job.scan")
        p.ok("click", name="tab_slic_btm/btn_export")
        end = time.time() + 60
        while time.time() < end:
            if wait_for_window(p, "QFileDialog", 1):
                break
            q = p.question(wait_s=1)
            if q:
                self.w.log("  question: %s -> yes" % q["text"])
                p.answer(True)
        fill_file_dialog(self.w, p, target)
        idle(p, self.w)
        produced = [f for f in os.listdir(self.w.files) if f.endswith(".scan") or "job" in f]
        archives = [f for f in produced if not f.endswith(".pjf")]
        check(archives, "no scan data written: %s" % os.listdir(self.w.files))
        archive = os.path.join(self.w.files, sorted(archives)[0])
        code, listing, _ = run_tool(["7zz", "l", archive], 120)
        with open(os.path.join(self.w.log_dir, "7zz-l.txt"), "w", encoding="utf-8") as f:
            f.write(listing)
        check(code == 0, "7zz cannot list %s" % archive)
        check(re.search(r"\d+ files", listing), "7zz lists no files")
        project = os.path.splitext(archive)[0] + ".pjf"
        check(os.path.exists(project), "no project beside the export: %s" % project)
        self.w.shot(p, n, name)
        check_windows(p)

    def check_path_view(self, p, n, name):
        """The shown layer of the job (kept on disk, as a large job is) draws its scan paths, in
        the colours the legend beside the view shows."""
        layer = p.find("tab_slic_btm/spb_layer").get("value")
        dots = {}
        end = time.time() + 20
        while time.time() < end:
            dots = p.find("spb_path_dots")
            if dots.get("visible") and dots.get("value", 0) > 0:
                break
            time.sleep(0.2)
        check(dots.get("visible"), "the path-dot box is not shown")
        check(dots.get("value", 0) > 99 and dots.get("maximum", 0) == dots.get("value"),
              "path dots %s of %s on layer %s" % (dots.get("value"), dots.get("maximum"), layer))
        picture = os.path.join(self.w.out, "%02d-%s-paths.png" % (n, name))
        p.grab(picture, "glw_slic2d")
        self.w.shots.append(picture)
        legend = os.path.join(self.w.files, "legend.png")
        p.grab(legend, "stkw_help")
        legend_colours = [c for c, count in saturated_colours(Image.open(legend)).items() if count >= 20]
        check(legend_colours, "the legend shows no colours")
        drawn = saturated_colours(Image.open(picture))
        before = saturated_colours(Image.open(os.path.join(self.w.files, "path-view-before.png")))
        paths = {c: k for c, k in drawn.items() if c not in before}
        total = sum(paths.values())
        check(total > 500, "layer %s: %d coloured path pixels" % (layer, total))
        near = sum(k for c, k in paths.items() if min(colour_distance(c, l) for l in legend_colours) <= 40)
        self.w.log("  layer %s: %d path dots, %d coloured pixels, %d%% in legend colours %s" %
                   (layer, dots.get("value"), total, 100 * near // total, legend_colours[:8]))
        check(near >= 0.9 * total, "only %d of %d path pixels are in the legend's colours" % (near, total))

    # 15
    def s_dialogs(self, n, name):
        """Every page of the parameter dialog fits the screen with Save reachable; the library
        lock of the dental scenario says how to leave it."""
        p = self.ensure_main()
        sw, sh = self.w.screen
        for action in PARAM_ACTIONS:
            p.ok("click", name=action)
            dialog = wait_for_window(p, "ParameterDialogUI", 20)
            check(dialog is not None, "%s opened no parameter dialog" % action)
            check_fits(self.w, dialog, "the parameter dialog of %s" % action)
            for button in ("btn_save", "btn_close", "btn_add"):
                b = p.find("ParameterDialogUI/" + button)
                x, y, w, h = b["rect"]
                check(b.get("visible") and x >= 0 and y >= 0 and x + w <= sw and y + h <= sh,
                      "%s of %s at %s is off the %dx%d screen" % (button, action, b["rect"], sw, sh))
            if action == "actn_param_slice":
                self.w.shot(p, n, name + "-slice-plan", "ParameterDialogUI")
            check_no_overlaps(self.w, p, "the parameter dialog of %s" % action)
            if action == "actn_param_material":
                # Adding asks the administrator first; the prompt says where the scenario is left.
                p.ok("click", name="ParameterDialogUI/btn_add")
                q = p.question(wait_s=20)
                check(q is not None, "no password prompt in the dental scenario")
                p.answer(False)
                check(PASSWORD_HINT in q["text"], "the password prompt does not say how to leave the scenario: %r" % q["text"])
            p.ok("click", name="ParameterDialogUI/btn_close")
            check(wait_gone(p, "ParameterDialogUI", 20), "the parameter dialog of %s stayed open" % action)
        check(p.find("cmb_slic_mater").get("items") == [MATERIAL], "the library changed")
        self.w.log("  %d parameter pages fit the %dx%d screen" % (len(PARAM_ACTIONS), sw, sh))
        check_windows(p)

    # 9
    def s_save_exit(self, n, name):
        p = self.ensure_main()
        project = os.path.join(self.w.files, "saved.pjf")
        failure = None
        self.saved["bench"] = p.find("cmb_layt_bench").get("text")
        check(self.saved["bench"] == STARTER_BENCH, "platform %r, expected %s" % (self.saved["bench"], STARTER_BENCH))
        self.w.log("  platform set to %s" % self.saved["bench"])
        try:
            main = check_windows(p)
            key_for_file_dialog(self.w, p, main["winId"], "ctrl+s")
            fill_file_dialog(self.w, p, project)
            idle(p, self.w)
            check(os.path.exists(project), "no project written")
            self.saved["project"] = project
        except StepFailure as e:
            failure = "Ctrl+S: %s" % e
        state = p.state()
        self.saved["parts"] = part_rows(state)
        self.saved["material"] = p.find("cmb_slic_mater").get("text")
        self.saved["plan"] = p.find("cmb_slic_param").get("text")
        self.saved["thick"] = p.find("spb_slic_thick").get("value")
        check_windows(p)
        self.w.shot(p, n, name)
        # The exit is checked even when the save failed, so the restart finds no running program.
        close_cleanly(self.w, p)
        self.main = None
        check(not os.path.exists(os.path.join(self.w.buffer, "part", "history.log")), "history.log left behind")
        with open(os.path.join(self.w.config, "mutable.cfg"), encoding="utf-8", errors="replace") as f:
            cfg = f.read()
        um = int(round(THICKNESS * 1000))
        check(re.search(r"^slc_thick=%d$" % um, cfg, re.M), "mutable.cfg lacks slc_thick=%d" % um)
        check(re.search(r"^last_bench=%s$" % re.escape(settings_text(self.saved["bench"])), cfg, re.M),
              "mutable.cfg lacks the platform %s" % self.saved["bench"])
        check(failure is None, failure)

    # 10
    def s_restart_open(self, n, name):
        if self.main is not None and self.main.running():
            close_cleanly(self.w, self.main)
        p = self.main = start(self.w, "restart")
        thick = p.find("spb_slic_thick").get("value")
        check(abs(thick - THICKNESS) < 1e-9, "thickness %s after the restart" % thick)
        check("project" in self.saved and "bench" in self.saved, "no saved project")
        bench = p.find("cmb_layt_bench").get("text")
        check(bench == self.saved["bench"], "platform %r after the restart, saved %r" % (bench, self.saved["bench"]))
        p.ok("drop", name="glw_layt3d", files=[self.saved["project"]])
        idle(p, self.w, timeout=240)
        rows = part_rows(p.state())
        check(sorted(rows) == sorted(self.saved["parts"]), "rows %s, saved %s" % (sorted(rows), sorted(self.saved["parts"])))
        for pid, saved in self.saved["parts"].items():
            box = rows[pid]["box"]
            worst = max(abs(a - b) for a, b in zip(box, saved["box"]))
            check(worst <= 1e-6, "part %d box differs by %g mm" % (pid, worst))
        # The project's platform is its own copy, shown with the project mark.
        bench = p.find("cmb_layt_bench").get("text")
        check(bench == "prj#" + self.saved["bench"], "platform %r after opening, saved %r" % (bench, self.saved["bench"]))
        material = p.find("cmb_slic_mater").get("text")
        check(material == self.saved["material"] == MATERIAL, "material %r, saved %r" % (material, self.saved["material"]))
        plan = p.find("cmb_slic_param").get("text")
        check(plan == self.saved["plan"] and PLAN in plan, "plan %r, saved %r" % (plan, self.saved["plan"]))
        plans = sorted({q["param"] for q in p.state()["parts"]})
        self.w.log("  opened: platform %s, material %s, plan %s, the parts' plans %s" % (bench, material, plan, plans))
        # The parts take the project's own copy of their plan.
        check(plans == ["prj#" + PLAN], "the parts' plans after opening are %s" % plans)
        self.w.shot(p, n, name)
        check_windows(p)
        close_cleanly(self.w, p)
        self.main = None

    # 11
    def s_recovery(self, n, name):
        p = start(self.w, "before-kill")
        empty = os.path.join(self.w.files, "kill-empty.png")
        p.grab(empty, "glw_layt3d")
        self.import_by_drop(p, self.part)
        drawn = os.path.join(self.w.files, "kill-part.png")
        p.grab(drawn, "glw_layt3d")
        centre, count = changed_centre(empty, drawn)
        check(centre is not None, "the imported part is not drawn")
        p.ok("click", name="glw_layt3d", at=list(centre))
        idle(p, self.w)
        p.ok("set", name="tab_layt_btm/txt_posX", value="%g" % MOVED_X)
        p.ok("key", name="tab_layt_btm/txt_posX", key="Return")
        idle(p, self.w)
        moved = part_rows(p.state())[10001]["box"]
        centre_x = (moved[0] + moved[3]) / 2
        check(abs(centre_x - MOVED_X) < 1e-3, "the part did not move (centre x %g)" % centre_x)
        p.ok("click", name="btn_top_slice")
        idle(p, self.w)
        p.ok("click", name="tab_slic_btm/btn_slice")
        progress = None
        end = time.time() + 60
        while time.time() < end and progress is None:
            progress = wait_for_window(p, "ProgressDialogUI", 0.5)
            if progress is None:
                q = p.question(wait_s=0.5)
                if q:
                    p.answer(True)
        check(progress is not None, "no progress window during slicing")
        check_windows(p, extra=("ProgressDialogUI",))
        self.w.shot(p, n, name)
        p.kill_hard()
        self.w.log("  killed during slicing")
        declined = start(self.w, "recovery-declined", expect_question=RECOVERY, answer=False)
        check(not part_rows(declined.state()), "parts came back although declined")
        declined.kill_hard()
        again = start(self.w, "recovery", expect_question=RECOVERY, answer=True)
        idle(again, self.w)
        rows = part_rows(again.state())
        check(10001 in rows, "the part did not come back: %s" % rows)
        box = rows[10001]["box"]
        check(abs((box[0] + box[3]) / 2 - MOVED_X) < 1e-3, "the part is not at the moved place: %s" % box)
        check_windows(again)
        self.w.shot(again, n, name + "-restored")
        # The crash step goes on with this process: one start fewer.
        self.recovered = again

    # 12
    def s_crash_dump(self, n, name):
        p = self.recovered
        if p is None or not p.running():
            p = start(self.w, "before-crash")
            self.import_by_drop(p, self.part)
        self.w.shot(p, n, name)
        dumps_before = set(glob.glob(os.path.join(self.w.dumps, "*.dmp")))
        p.ok("crash")
        code = p.wait(timeout=120)
        check(code != 0, "the crash command did not end the process")
        dumps = sorted(set(glob.glob(os.path.join(self.w.dumps, "*.dmp"))) - dumps_before)
        check(dumps, "no dump written into %s" % self.w.dumps)
        with open(dumps[-1], "rb") as f:
            text = f.read()
        check(text and b"\0" not in text[:4096], "the dump is not text")
        self.w.log("  dump %s (%d bytes)" % (dumps[-1], len(text)))
        after = start(self.w, "after-crash", expect_question=RECOVERY, answer=False)
        check_windows(after)
        close_cleanly(self.w, after)

    # 13
    def s_fresh_clone(self, n, name):
        check(self.fresh_clone, "no repository given")
        clone = os.path.join(self.w.root, "clone")
        subprocess.run(["git", "clone", "--quiet", self.fresh_clone, clone], check=True, timeout=600)
        log = open(os.path.join(self.w.log_dir, "run-sh.log"), "wb")
        env = dict(self.w.env)
        env.pop("LAM_TEST_APP_DIR", None)
        proc = subprocess.Popen(["bash", "scripts/run.sh"], cwd=clone, env=env, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        try:
            found = ""
            end = time.time() + 3600
            while time.time() < end and proc.poll() is None and not found:
                time.sleep(2)
                found = run_tool(["xdotool", "search", "--name", "^Laminora by Brenvik$"], 30)[1].strip()
            check(found, "run.sh showed no main window (exit %s)" % proc.poll())
            self.w.log("  window %s" % found.split()[0])
            time.sleep(3)
            path = os.path.join(self.w.out, "%02d-%s.png" % (n, name))
            ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(path)
            self.w.shots.append(path)
            self.w.log("screenshot %s" % path)
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, 9)
                proc.wait()
            log.close()

    # 16
    def s_english(self, n, name):
        """A new user's look at the window in Chinese and, after choosing English in Preferences
        and the restart the settings ask for, in English: nothing cut off, and with English no
        Chinese left in the window, its menus, dialogs, questions and messages."""
        p = self.ensure_main()
        tc = TextCheck(self.w, p, n, name + "-zh", english=False)
        visit_pages(self.w, p, tc)
        translations = os.path.join(os.path.dirname(self.w.program), "translations")
        check(os.path.isfile(os.path.join(translations, "bvk_en.qm")),
              "the program's build made no English translation in %s" % translations)
        choose_language(self.w, p, 1)
        with open(os.path.join(self.w.config, "mutable.cfg"), encoding="utf-8", errors="replace") as f:
            check(re.search(r"^ui_tr_lang=1$", f.read(), re.M), "the language choice was not saved")
        # The open window takes the language at once: it quits in English.
        quit_in_english(p)
        self.main = None

        p = self.main = start(self.w, "english")
        english = TextCheck(self.w, p, n, name + "-en", english=True)
        visit_pages(self.w, p, english)
        # A message and a question of the English window.
        broken = os.path.join(self.w.files, "broken-en.stl")
        with open(broken, "wb") as f:
            f.write(b"solid broken\nfacet normal 0 0 1\n")
        self.import_by_drop(p, broken)
        line = p.find("lbl_btm_mesg").get("text", "")
        self.w.log("  message line: %s" % line)
        check(line and not CJK.search(line), "the message line is not English: %r" % line)
        problem = None
        try:
            english.report()
        except StepFailure as e:
            problem = e
        # The last step of the run: the program is left in English.
        quit_in_english(p)
        self.main = None
        asked = [l for l in p.stdout().splitlines() if l.startswith("DRIVER ASK")]
        self.w.log("  asked in English: %s" % asked)
        chinese = [l for l in asked if CJK.search(l)]
        check(not chinese, "questions or messages in Chinese: %s" % chinese)
        if problem is not None:
            raise problem
        tc.report()

    # 24
    def s_shoes(self, n, name):
        """A shoe mould hollowed from its panel in the industrial scenario with the starter set,
        as a user does it: the part (every face split at its edge midpoints, as the import's
        repair leaves it) seen from below, a click that selects it and one that picks its base,
        OK and the automatic height confirmed. The exported hollow is closed and outward
        (admesh), one body in the part's box, lighter than the part by a plausible share, and
        undo and redo give back the part's and the hollow's volumes; the outline's union once
        dropped the corners in the middle of straight edges and the part was refused as not
        closed."""
        p = self.english()
        scenario = choose_setting(self.w, p, "btn_mouse", "cmb_dest_appl", SCENARIO_INDUSTRY)
        try:
            self.clear_layout(p)

            def add():
                self.import_by_drop_many(p, [meshgen.write_split_part(os.path.join(self.w.files, "shoe.stl"))])
                check(len(part_rows(p.state())) == 1, "the dropped part made %d parts" % len(part_rows(p.state())))
                # The hollow is laid out from the origin: the part is moved there first.
                press(p, "btn_zero")
                idle(p, self.w)

            centre = self.drawn_part(p, "btn_cam_bottom", "shoes", add)[0]
            before = os.path.join(self.w.files, "shoes-before.stl")
            self.export_part(p, before)
            click_tool_button(p, "btn_tool_close")
            self.select_part(p, real=True, centre=centre)
            self.open_operation(p, "btn_edit", "edit_shoes", "shoe-mould")
            chosen = p.find("tab_tool_func3d/cmb_param").get("text")
            check(chosen == SHOES_SET, "shoe-mould set %r, expected %s" % (chosen, SHOES_SET))
            self.select_part(p, real=True, centre=centre)
            started = time.time()
            press(p, "tab_tool_func3d/btn_okay")
            idle(p, self.w)
            took = time.time() - started
            line = p.find("lbl_btm_mesg").get("text", "")
            self.w.log("  hollowed in %.1f s; message line: %s" % (took, line))
            self.w.shot(p, n, name)
            check("#ff0000" not in p.find("lbl_btm_mesg").get("styleSheet", ""), "the part was not hollowed: %r" % line)

            def hollow_export(label):
                """The hollow and its drain holes (a tool part in its group), each into its own
                file: the hollow's file."""
                out = os.path.join(self.w.files, label)
                os.makedirs(out)
                p.ok("click", name="actn_save_part")
                idle(p, self.w)
                p.ok("set", name="tab_tool_dock/cmb_part_file", value=0)
                p.ok("set", name="tab_tool_dock/cmb_part_obj", value=0)
                p.ok("set", name="tab_tool_dock/cmb_part_mode", value=0)
                p.ok("click", name="tab_tool_dock/btn_export")
                fill_file_dialog(self.w, p, out)
                idle(p, self.w)
                click_tool_button(p, "btn_tool_close")
                written = sorted(os.listdir(out))
                self.w.log("  exported: %s" % written)
                hollows = [f for f in written if not f.startswith("leaks")]
                check(len(hollows) == 1, "the export holds %s, not one hollow besides its drain holes" % written)
                return os.path.join(out, hollows[0])

            hollow = hollow_export("shoes-out")
            part = admesh_volume(self.w, before, "shoes-before")
            kept = admesh_volume(self.w, hollow, "shoes-hollow")
            with open(os.path.join(self.w.log_dir, "admesh-shoes-hollow.txt"), encoding="utf-8") as f:
                reversed_ = re.search(r"Facets reversed\s*:\s*(\d+)", f.read())
            self.w.log("  volumes: part %.3f, hollow %.3f mm^3" % (part, kept))
            check(reversed_ and int(reversed_.group(1)) == 0, "admesh: the hollow's faces are not consistently oriented")
            check(SHOES_KEPT[0] * part < kept < SHOES_KEPT[1] * part,
                  "the hollow keeps %.3f of the part's %.3f mm^3 (%r)" % (kept, part, line))
            solids = meshcheck.bodies(meshcheck.read_stl(hollow))
            check(len(solids) == 1, "the hollow is %d bodies" % len(solids))
            part_box = meshcheck.box(meshcheck.read_stl(before))
            hollow_box = meshcheck.box(solids[0])
            check(all(abs(a - b) < 1e-3 for a, b in zip(part_box, hollow_box)),
                  "the hollow's box %s is not the part's %s" % (hollow_box, part_box))
            # Undo gives the part back, redo the hollow.
            press(p, "btn_left_undo")
            idle(p, self.w)
            check(len(part_rows(p.state())) == 1, "after undo the layout holds %d parts" % len(part_rows(p.state())))
            undone = os.path.join(self.w.files, "shoes-undone.stl")
            self.export_part(p, undone)
            click_tool_button(p, "btn_tool_close")
            volume = admesh_volume(self.w, undone, "shoes-undone")
            check(abs(volume - part) <= 1e-3 * part, "after undo the volume is %.3f, the part's %.3f" % (volume, part))
            press(p, "btn_left_redo")
            idle(p, self.w)
            volume = admesh_volume(self.w, hollow_export("shoes-redone"), "shoes-redone")
            check(abs(volume - kept) <= 1e-3 * kept, "after redo the volume is %.3f, the hollow's %.3f" % (volume, kept))
        finally:
            choose_setting(self.w, p, "btn_mouse", "cmb_dest_appl", scenario)
        check_windows(p)

    def end_english(self):
        """The workflow's window back in Chinese and closed, for the steps after."""
        if self.main is None or not self.main.running():
            return
        try:
            if self.saved.pop("english", False):
                choose_language(self.w, self.main, 0)
            close_cleanly(self.w, self.main)
        except (StepFailure, DriverError) as e:
            self.w.log("closing the workflow's program: %s" % e)
            self.main.kill_hard()
        self.main = None

    def run(self):
        self.step(1, "start", self.s_start)
        self.step(2, "second-start", self.s_second)
        self.step(15, "dialogs", self.s_dialogs)
        self.step(3, "import", self.s_import)
        self.step(14, "refused-import", self.s_refused_import)
        self.step(4, "repair", self.s_repair)
        self.step(17, "drill", self.s_drill)
        self.step(5, "supports", self.s_supports)
        self.step(6, "slice", self.s_slice)
        self.step(7, "layer-images", self.s_layer_images)
        self.step(18, "resin", self.s_resin)
        self.step(8, "scan-export", self.s_scan_export)
        self.step(9, "save-exit", self.s_save_exit)
        self.step(10, "restart-open", self.s_restart_open)
        if self.main is not None and self.main.running():
            # A clean exit, so that the recovery steps start from no undo index.
            try:
                close_cleanly(self.w, self.main)
            except (StepFailure, DriverError) as e:
                self.w.log("closing the workflow's program: %s" % e)
                self.main.kill_hard()
            self.main = None
        self.step(11, "crash-recovery", self.s_recovery)
        self.step(12, "crash-dump", self.s_crash_dump)
        self.step(19, "nest-3d", self.s_nest)
        self.step(20, "cancel", self.s_cancel)
        self.step(21, "label", self.s_label)
        self.step(22, "clear", self.s_clear)
        self.step(23, "dental", self.s_dental)
        self.step(24, "shoes", self.s_shoes)
        if self.steps & {19, 20, 21, 22, 23, 24}:
            self.end_english()
        self.step(16, "english", self.s_english)
        self.step(13, "fresh-clone", self.s_fresh_clone)
        for program in self.w.programs:
            if program.running():
                program.kill_hard()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--steps", default="1,2,3,4,5,6,7,8,9,10,11,12,14,15,17,18,19,20,21,22,23,24")
    parser.add_argument("--wm", default="", help="window manager to run first (openbox)")
    parser.add_argument("--fresh-clone", default="", help="repository to clone for step 13")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("run_e2e.py needs an X display (run it under xvfb-run)", file=sys.stderr)
        return 2
    steps = {int(s) for s in args.steps.split(",") if s.strip()}
    world = World(args.program, args.out)
    world.log("program %s, temporary folder %s, screen %dx%d" % (world.program, world.root, *world.screen))
    wm = None
    if args.wm:
        wm = subprocess.Popen([args.wm], env=world.env, cwd=world.home, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(world.log_dir, "wm.err"), "wb"), start_new_session=True)
        time.sleep(1.0)
        if wm.poll() is not None:
            print("%s ended at once" % args.wm, file=sys.stderr)
            return 2
    run = Run(world, steps, args.fresh_clone)
    try:
        run.run()
    finally:
        if wm is not None:
            wm.terminate()
            wm.wait(timeout=30)
        world.log("screenshots:")
        for shot in world.shots:
            world.log("  %s" % shot)
        failed = [r for r in run.results if not r[2]]
        world.log("%d steps, %d failed, %.1f s" % (len(run.results), len(failed), time.time() - START))
        for number, name, _, message in failed:
            world.log("  FAILED %02d %s: %s" % (number, name, message))
        if not args.keep:
            world.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
