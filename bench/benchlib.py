"""Shared pieces of the start-up benchmarks: a result-page server on 127.0.0.1, fresh program copies,
process-tree memory and CPU from /proc, and the private X display they run on."""

import atexit
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import treememory

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORD = "apple"
STARTUP_TIMEOUT = 30.0
MEASURED_WITH_OTHERS = 0  # memory samples taken while WebKit processes of other programs ran
WESTON = {}  # the environment of the nested Weston (ensure_display with wayland), which X11 programs must not see


def ensure_display(argv, wayland=False):
    """Re-runs the script on its own Xvfb screen with openbox and a session bus, like a desktop session,
    so every program meets the same world and no other window takes the focus. With wayland, a Weston
    nested in that screen (tools/with-weston) takes Wayland clients as well."""
    if os.environ.get("WORDLARK_BENCH_INNER") != "1":
        env = dict(os.environ, WORDLARK_BENCH_INNER="1")
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(REPO, "tools", "with-wm")]
        command += [os.path.join(REPO, "tools", "with-weston")] if wayland else []
        os.execvpe(command[0], command + [sys.executable] + argv, env)
    if wayland:
        for name in ("WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "GDK_BACKEND"):
            WESTON[name] = os.environ.pop(name)
    # The bus daemon and the accessibility services that it starts write their chatter to /dev/null.
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, stdin=subprocess.DEVNULL, check=True).stdout.split()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
    atexit.register(os.kill, int(bus[1]), signal.SIGTERM)


def page_for(word):
    # A small result page whose onload tells the server when it ran, so the server clock sees it.
    quoted = urllib.parse.quote(word)
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body onload=\"new Image().src='/onload?w=%s&t='+Date.now()\">"
            "<h1>%s</h1><p>A result page for the word, served from 127.0.0.1.</p>"
            "<ul><li>one</li><li>two</li><li>three</li></ul></body></html>" % (word, quoted, word)).encode()


class PageServer:
    """HTTP server on 127.0.0.1 that records (monotonic time, path) for every request."""

    def __init__(self):
        self.requests = []
        self.lock_ = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                now = time.monotonic()
                with owner.lock_:
                    owner.requests.append((now, self.path))
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/lookup":
                    word = urllib.parse.parse_qs(url.query).get("w", [""])[0]
                    self.reply(200, "text/html; charset=utf-8", page_for(word))
                elif url.path == "/onload":
                    self.reply(204, None, b"")
                else:
                    self.reply(404, "text/plain", b"not found")

            def reply(self, code, content_type, body):
                self.send_response(code)
                if content_type:
                    self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server_ = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server_.daemon_threads = True
        self.port = self.server_.server_address[1]
        threading.Thread(target=self.server_.serve_forever, daemon=True).start()

    def url_template(self):
        return "http://127.0.0.1:%d/lookup?w=*" % self.port

    def url_for(self, word):
        return "http://127.0.0.1:%d/lookup?w=%s" % (self.port, urllib.parse.quote(word))

    def mark(self):
        with self.lock_:
            return len(self.requests)

    def first(self, since, prefix):
        with self.lock_:
            for when, path in self.requests[since:]:
                if path.startswith(prefix):
                    return when
        return None

    def wait_for(self, since, prefix, deadline):
        while time.monotonic() < deadline:
            when = self.first(since, prefix)
            if when is not None:
                return when
            time.sleep(0.002)
        return None


# --- processes -----------------------------------------------------------------------------------------

def children_map():
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(name))
    return kids


def process_tree(root):
    kids = children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(kids.get(pid, []))
    return tree


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory_kib(pid):
    """(PSS, anonymous PSS) of one process in KiB."""
    pss = anon = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Pss_Anon:"):
                    anon = int(line.split()[1])
    except OSError:
        pass
    return pss, anon


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def role(pid):
    """What a process of the tree is, for the memory breakdown."""
    name = comm(pid)
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    if name in ("bwrap", "xdg-dbus-proxy"):
        return "sandbox"
    return "ui" if name != "?" else "gone"


def foreign_webkit_processes(tree):
    """WebKit processes outside the measured tree. They share the library pages, so PSS comes out lower."""
    return [int(n) for n in os.listdir("/proc") if n.isdigit() and int(n) not in tree
            and comm(int(n)).startswith(("WebKitWebProces", "WebKitNetworkPr"))]


def tree_memory(root):
    """Total PSS and anonymous PSS (MiB) of the process tree, and PSS per role."""
    total = anon = 0
    roles = {}
    tree = process_tree(root)
    if foreign_webkit_processes(tree):
        global MEASURED_WITH_OTHERS
        MEASURED_WITH_OTHERS += 1
    for pid in tree:
        pss, pss_anon = memory_kib(pid)
        total += pss
        anon += pss_anon
        r = "ui" if pid == root else role(pid)
        roles[r] = roles.get(r, 0) + pss / 1024.0
        roles[r + " anon"] = roles.get(r + " anon", 0) + pss_anon / 1024.0
    return total / 1024.0, anon / 1024.0, roles


def tree_shared(root):
    """The tree's memory counting only the sharing inside it (MiB): total, per role, and per role and mapping."""
    tree = process_tree(root)
    shared = treememory.tree_shared_memory(tree)
    if shared is None:
        return None, {}, {}
    roles, libraries = {}, {}
    for pid, names in shared.items():
        r = "ui" if pid == root else role(pid)
        roles[r] = roles.get(r, 0.0) + sum(names.values())
        by_name = libraries.setdefault(r, {})
        for name, mib in names.items():
            by_name[name] = by_name.get(name, 0.0) + mib
    return sum(roles.values()), roles, libraries


def tree_cpu_seconds(root):
    return sum(cpu_ticks(pid) for pid in process_tree(root)) / os.sysconf("SC_CLK_TCK")


def stop_tree(proc):
    """Ends a started program and whatever it started (by process id, never by name)."""
    tree = process_tree(proc.pid)
    for pid in tree:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    deadline = time.monotonic() + 5
    for pid in tree[1:]:
        while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid) and role(pid) != "gone":
            time.sleep(0.02)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# --- fresh homes and program copies --------------------------------------------------------------------

class FreshRun:
    """A temporary folder holding a fresh HOME (with its XDG folders) and a folder for the program's copy."""

    def __init__(self, name):
        self.root = tempfile.mkdtemp(prefix="wordlark-bench-%s-" % name)
        self.home = os.path.join(self.root, "home")
        self.app = os.path.join(self.root, "app")
        self.runtime = os.path.join(self.root, "runtime")
        for d in (self.home, self.app, self.runtime):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)

    def env(self, wayland=False):
        """On the X display, even when the shell runs in a Wayland session; with wayland, on the nested Weston."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")
               and k not in ("WEBKIT_DISABLE_DMABUF_RENDERER", "WAYLAND_DISPLAY", "GDK_BACKEND")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, GDK_BACKEND="x11")
        if wayland:
            # The socket where the program and WebKit's sandbox look for it: in the run's own runtime folder.
            socket = WESTON["WAYLAND_DISPLAY"]
            os.symlink(os.path.join(WESTON["XDG_RUNTIME_DIR"], socket), os.path.join(self.runtime, socket))
            env.update(WAYLAND_DISPLAY=socket, GDK_BACKEND="wayland")
        return env

    def copy_program(self, path):
        target = os.path.join(self.app, os.path.basename(path))
        shutil.copy2(path, target)
        return target

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def wordlark_ini(template, read_clipboard, search_on_focus, behavior=None):
    """behavior: more [Behavior] keys ({"KeepHistory": "0"}), which win over these."""
    keys = {"ReadClipboard": str(read_clipboard), "SearchOnFocus": str(search_on_focus), "SearchOnDragEnter": "1",
            "CallScript": "1"}
    keys.update(behavior or {})
    return ("[Behavior]\r\n" + "".join("%s=%s\r\n" % item for item in keys.items())
            + "[Sites]\r\nNumSites=1\r\nSite0.Name=Bench\r\nSite0.URL=%s\r\nSite0.ScriptName=\r\n" % template)


def parse_variant(text):
    """NAME:Key=Value,Key=Value (a --variant of the start-up scripts) -> (name, {Key: Value})."""
    name, _, keys = text.partition(":")
    pairs = [pair.split("=", 1) for pair in keys.split(",") if pair]
    if not name or any(len(pair) != 2 for pair in pairs):
        sys.exit("--variant wants NAME:Key=Value[,Key=Value...], e.g. nohistory:KeepHistory=0")
    return name, dict(pairs)


PORTAL_MODES = ("answers", "refuses", "noshortcuts", "hangs")


def variant_portal(keys):
    """Takes a variant's portal keys out of its [Behavior] keys: portal=MODE (one of PORTAL_MODES) runs the
    program beside build/fake_portal, portalstall=MS makes that portal answer nothing for its first MS ms.
    Returns (behavior, portal), portal None or {"mode": MODE, "stall": MS}."""
    behavior = dict(keys)
    mode, stall = behavior.pop("portal", None), behavior.pop("portalstall", "0")
    if mode is None:
        return behavior, None
    if mode not in PORTAL_MODES or not stall.isdigit():
        sys.exit("portal=%s: one of %s; portalstall=MS in ms" % (mode, ", ".join(PORTAL_MODES)))
    return behavior, {"mode": mode, "stall": int(stall)}


class FakePortal:
    """The tests' fake global shortcuts portal (build/fake_portal) owning the portal's name on the benchmark's
    session bus for one program's run; started and stopped outside the timed part."""

    def __init__(self, build, portal):
        self.proc_ = subprocess.Popen([os.path.join(build, "fake_portal"), "--mode", portal["mode"], "--stall",
                                       str(portal["stall"])], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        if self.proc_.stdout.readline().strip() != "ready":
            self.proc_.kill()
            sys.exit("fake_portal did not take the portal's name on the session bus")

    def stop(self):
        """Ends the portal; returns the methods the program called ("CreateSession BindShortcuts"), or None from a
        portal that never answered."""
        self.proc_.terminate()
        try:
            out = self.proc_.communicate(timeout=5)[0]
        except subprocess.TimeoutExpired:
            self.proc_.kill()
            out = self.proc_.communicate()[0]
        calls = [line[len("calls"):].strip() for line in out.splitlines() if line.startswith("calls")]
        return calls[0] if calls else None


def report_portal_calls(calls):
    """What each portal variant's program asked its portal, over the rounds: {program: [calls per round]}."""
    if not calls:
        return
    print("\nwhat the program asked the fake portal (rounds)")
    for name, rounds in calls.items():
        counts = {}
        for text in rounds:
            key = "(no answer)" if text is None else text or "(nothing)"
            counts[key] = counts.get(key, 0) + 1
        print("  %-16s %s" % (name, "; ".join("%s: %d" % item for item in sorted(counts.items()))))


def visible_window(pid):
    """The id of a visible top-level window of the process, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def visible_surface(pid):
    """Whether the nested Weston shows a top-level window of the process (a Wayland client)."""
    graph = subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True,
                           env=dict(os.environ, **WESTON)).stdout
    return any("role xdg_toplevel, PID %d," % pid in line for line in graph.splitlines())


def weston_window():
    """Weston's own X window, which has to hold the X focus for keys to reach its Wayland clients."""
    return subprocess.run(["xdotool", "search", "--classname", "^weston"], capture_output=True,
                          text=True).stdout.split()[0]


# --- figures -------------------------------------------------------------------------------------------

def type_look_up(proc, word, state):
    """Replaces the text of the focused word box of the program's window by the word and presses Enter."""
    if "window" not in state:
        state["window"] = visible_window(proc.pid)
        subprocess.run(["xdotool", "windowactivate", "--sync", state["window"]], stderr=subprocess.DEVNULL)
    for step in (["key", "End", "shift+Home"], ["type", "--delay", "10", word], ["key", "Return"]):
        subprocess.run(["xdotool"] + step, stderr=subprocess.DEVNULL)


def stdin_look_up(server):
    """Look-ups for minimal_webkit, which loads each line of its standard input."""
    def look_up(proc, word, state):
        proc.stdin.write((server.url_for(word) + "\n").encode())
        proc.stdin.flush()
    return look_up


def median_min_max(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%8.1f [%7.1f..%7.1f]" % (statistics.median(values), min(values), max(values))


def ratio(a, b):
    return None if a is None or b in (None, 0) else a / b


def ratio_text(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%5.2f  (%s)" % (statistics.median(values), " ".join("%.2f" % v for v in values))


# --- the programs --------------------------------------------------------------------------------------

def hold_clipboard(text):
    """An xclip that owns the clipboard with `text` until killed; returns once the clipboard gives it."""
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    holder.stdin.write(text.encode())
    holder.stdin.close()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        shown = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=5)
        if shown.stdout.decode(errors="replace") == text:
            break
        time.sleep(0.02)
    return holder


def prepare_wordlark(run, exe, server, read_clipboard, behavior=None):
    copy = run.copy_program(exe)
    # The window part, loaded from beside the executable (a build from before it was split off has none).
    module = os.path.join(os.path.dirname(exe), "wordlark-ui.so")
    if os.path.exists(module):
        run.copy_program(module)
    # The web-process extension, in its folder beside the executable (older builds have none).
    extension = os.path.join(os.path.dirname(exe), "web-extension")
    if os.path.isdir(extension):
        shutil.copytree(extension, os.path.join(run.app, "web-extension"))
    with open(os.path.splitext(copy)[0] + ".ini", "w") as f:
        f.write(wordlark_ini(server.url_template(), read_clipboard, read_clipboard, behavior))
    return [copy]


def prepare_minimal(run, exe, server, sandbox, word=WORD, graphics_path=False):
    """The bare window; with graphics_path, the engine configured as Wordlark configures it."""
    return ([run.copy_program(exe)] + (["--sandbox"] if sandbox else []) + (["--graphics-path"] if graphics_path else [])
            + [server.url_for(word)])


GOLDENDICT_CONFIG = """<config>
 <paths/>
 <sounddirs/>
 <groups nextId="1"/>
 <hunspell dictionariesPath=""/>
 <forvo><enable>0</enable><apiKey></apiKey><languageCodes></languageCodes></forvo>
 <mediawikis>
  <mediawiki url="https://en.wikipedia.org/w" name="English Wikipedia" enabled="0" icon="" id="ae6f89aac7151829681b85f035d54e48"/>
 </mediawikis>
 <websites>
  <website url="%s" name="Bench" inside_iframe="1" enabled="1" icon="" id="5a1e8d6c0b7f4e2a9c3d1f0e8b7a6c5d"/>
 </websites>
 <dictservers/>
 <programs/>
 <voiceEngines/>
 <preferences>
  <checkForNewReleases>0</checkForNewReleases>
 </preferences>
</config>
"""


def prepare_goldendict(run, server):
    # GoldenDict keeps its settings in ~/.config/goldendict/config; %GDWORD% stands for the word there.
    folder = os.path.join(run.home, ".config", "goldendict")
    os.makedirs(folder)
    with open(os.path.join(folder, "config"), "w") as f:
        f.write(GOLDENDICT_CONFIG % server.url_template().replace("*", "%GDWORD%"))
    return ["goldendict", WORD]


def measure(command, env, server, settle=3.0, idle=10.0, on_started=None, look_up=None, lookups=0, on_settled=None):
    """Starts the command and returns its figures: ms from exec to the first request for the word and to the
    page's onload, total and anonymous PSS (MiB) `settle` s after onload, the same memory counting only the
    sharing inside the tree, CPU ms over `idle` s after that; then, with `look_up`, memory `settle` s after
    `lookups` more look-ups of distinct words, again after as many more, and the growth per 100 between them.
    `on_settled(proc, result)` runs when the memory has been taken, while the program still runs."""
    result = {"request": None, "onload": None, "window": None, "pss": None, "anon": None, "roles": {},
              "tree": None, "tree_roles": {}, "libraries": {}, "cpu": None,
              "pss_after": None, "tree_after": None, "pss_after2": None, "tree_after2": None, "growth": None}
    mark = server.mark()
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdin=subprocess.PIPE if look_up else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = start + STARTUP_TIMEOUT
        if on_started:
            on_started(proc, start, deadline, result)
        requested = server.wait_for(mark, "/lookup", deadline)
        loaded = server.wait_for(mark, "/onload", deadline)
        if requested is not None:
            result["request"] = (requested - start) * 1000
        if loaded is None:
            return result
        result["onload"] = (loaded - start) * 1000
        time.sleep(max(0.0, loaded + settle - time.monotonic()))
        result["pss"], result["anon"], result["roles"] = tree_memory(proc.pid)
        result["tree"], result["tree_roles"], result["libraries"] = tree_shared(proc.pid)
        if on_settled:
            on_settled(proc, result)
        before = tree_cpu_seconds(proc.pid)
        time.sleep(idle)
        result["cpu"] = (tree_cpu_seconds(proc.pid) - before) * 1000
        # The first look-ups fill the engine's caches and heaps; steady growth shows in the second batch.
        if look_up and lookups and repeat_look_ups(proc, server, look_up, lookups, 0):
            time.sleep(settle)
            result["pss_after"] = tree_memory(proc.pid)[0]
            result["tree_after"] = tree_shared(proc.pid)[0]
            if repeat_look_ups(proc, server, look_up, lookups, lookups):
                time.sleep(settle)
                result["pss_after2"] = tree_memory(proc.pid)[0]
                result["tree_after2"] = tree_shared(proc.pid)[0]
                if result["tree_after"] is not None:
                    result["growth"] = (result["tree_after2"] - result["tree_after"]) * 100.0 / lookups
        return result
    finally:
        stop_tree(proc)


def repeat_look_ups(proc, server, look_up, count, first):
    """Looks up `count` distinct words one after another, each once its page's onload has come."""
    state = {}
    for i in range(first, first + count):
        word = "%s%d" % (WORD, i + 1)
        mark = server.mark()
        look_up(proc, word, state)
        if server.wait_for(mark, "/onload?w=" + word, time.monotonic() + 5) is None:
            look_up(proc, word, state)  # once more: a key or a line can be lost while the program is busy
        if server.wait_for(mark, "/onload?w=" + word, time.monotonic() + 5) is None:
            print("look-up %d (%s) did not load; memory after look-ups left out" % (i + 1, word), file=sys.stderr)
            return False
    return True


def build_dir(argv_value, needed):
    path = os.path.abspath(argv_value or os.path.join(REPO, "build"))
    for exe in needed:
        if not os.access(os.path.join(path, exe), os.X_OK):
            sys.exit("%s not found in %s: build first (cmake --build %s)" % (exe, path, path))
    return path


def report_roles(programs, results, width=30):
    """The memory of each process of the tree: the kernel's PSS, in the tree, anonymous."""
    print("\nmemory by process (MiB, median [min..max])")
    roles = sorted({role for p in programs for r in results[p] for role in r["tree_roles"]} |
                   {role for p in programs for r in results[p] for role in r["roles"] if " " not in role})
    for role in roles:
        for caption, key, name in ((role + " PSS", "roles", role), (role + " in tree", "tree_roles", role),
                                   (role + " anonymous", "roles", role + " anon")):
            print("%-*s" % (width, "  " + caption) + "".join(
                "%-30s" % median_min_max([r[key].get(name, 0.0) for r in results[p] if r[key]]) for p in programs))


def report_libraries(programs, results, count):
    """Where each process's memory goes: the `count` mappings holding the most, in the tree, median of rounds."""
    if count <= 0:
        return
    for p in programs:
        rounds = [r["libraries"] for r in results[p] if r["libraries"]]
        for role in sorted({role for libraries in rounds for role in libraries}):
            names = {name for libraries in rounds for name in libraries.get(role, {})}
            medians = sorted(((statistics.median([libraries.get(role, {}).get(name, 0.0) for libraries in rounds]),
                               name) for name in names), reverse=True)
            print("\n%s, %s process: the %d largest of %.1f MiB in tree (median of %d rounds)" % (
                p, role, count, sum(m for m, _ in medians), len(rounds)))
            for mib, name in medians[:count]:
                print("  %8.2f  %s" % (mib, name))


def warn_if_shared():
    if MEASURED_WITH_OTHERS:
        print("\nNOTE: %d memory samples were taken while WebKit processes outside the benchmark ran; they share "
              "library pages with the measured ones, so those PSS figures are low. Run on a quiet machine."
              % MEASURED_WITH_OTHERS)


def fmt_mib(value):
    return "n/a" if value is None else "%.1f" % value
