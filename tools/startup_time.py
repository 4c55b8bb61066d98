#!/usr/bin/env python3
"""Times the app's start from process start until its shell is ready, cold and warm.

usage: tools/startup_time.py APP MAKE_STORY [--stories N] [--runs R]

APP is an installed zorvik (for example build/app/root/bin/zorvik or a package unpacked with
dpkg -x), MAKE_STORY the make_story tool of a build with tests (build/dev/tools/make_story/make_story).
A scratch home gets N generated stories (10 to 199 people each); every run starts
`APP --self-check` on one Xvfb server and reads from its verdict line the wall-clock moments
main() began, the window (the splash) was first painted and the shell was ready. Cold runs first
evict from the page cache the files a start reads (the executable, its libraries, the toolkit's
plugins, fonts, GL drivers, the stories); warm runs follow a warm-up start. Prints the medians.
The story each run creates is removed again.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def files_under(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
        elif os.path.isdir(path):
            for folder, _, names in os.walk(path):
                for name in names:
                    yield os.path.join(folder, name)


def shared_libraries(app):
    out = subprocess.run(["ldd", app], capture_output=True, text=True, check=True).stdout
    return re.findall(r"=> (/\S+)", out)


def evict(paths):
    count = 0
    for path in files_under(paths):
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            count += 1
        finally:
            os.close(fd)
    return count


def make_stories(make_story, projects, count):
    os.makedirs(projects, exist_ok=True)
    for i in range(count):
        people = 10 + (i * 37) % 190
        out = os.path.join(projects, "new.json")
        subprocess.run([make_story, "--people", str(people), "--seed", str(i + 1), "--out", out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, encoding="utf-8") as f:
            story_id = json.load(f)["project_id"]
        folder = os.path.join(projects, story_id)
        os.makedirs(folder)
        os.replace(out, os.path.join(folder, "project.json"))
        shutil.copyfile(os.path.join(folder, "project.json"), os.path.join(folder, "project.json.bak"))


def start_once(app, env):
    started = time.time()
    proc = subprocess.run([app, "--self-check"], env=env, capture_output=True, text=True, timeout=180)
    match = re.search(r"ZORVIK_SELF_CHECK ok main_epoch_ms=(\d+) first_paint_epoch_ms=(\d+) "
                      r"shell_ready_epoch_ms=(\d+) .* story=(.*)", proc.stdout)
    if proc.returncode != 0 or not match:
        sys.exit(f"start failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    shutil.rmtree(os.path.dirname(match.group(4)))
    return [int(match.group(i)) - started * 1000.0 for i in (1, 2, 3)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("make_story")
    parser.add_argument("--stories", type=int, default=100)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    app = os.path.abspath(args.app)

    scratch = tempfile.mkdtemp(prefix="zorvik-startup.")
    xvfb = None
    try:
        home = os.path.join(scratch, "home")
        projects = os.path.join(home, ".local/share/Zorvik/Zorvik/projects")
        make_stories(args.make_story, projects, args.stories)
        display = ":%d" % (200 + os.getpid() % 500)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        runtime = os.path.join(scratch, "run")
        os.makedirs(runtime, mode=0o700)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": display, "LANG": "C.UTF-8",
               "LIBGL_ALWAYS_SOFTWARE": "1", "XDG_RUNTIME_DIR": runtime}
        prefix = os.path.dirname(os.path.dirname(app))
        read_at_start = [app, os.path.join(prefix, "share/zorvik"), projects,
                         "/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/x86_64-linux-gnu/dri",
                         "/usr/share/fonts", "/var/cache/fontconfig"] + shared_libraries(app)
        cold = []
        for _ in range(args.runs):
            evict(read_at_start)
            cold.append(start_once(app, env))
        start_once(app, env)
        warm = [start_once(app, env) for _ in range(args.runs)]
        for name, runs in (("cold", cold), ("warm", warm)):
            main_at, painted, ready = (statistics.median(r[i] for r in runs) for i in range(3))
            spread = [r[2] for r in runs]
            print(f"{name}: main() at {main_at:.0f} ms, splash painted at {painted:.0f} ms, shell ready at "
                  f"{ready:.0f} ms (range {min(spread):.0f}-{max(spread):.0f}) after process start; "
                  f"median of {len(runs)} starts, {args.stories} stories")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
