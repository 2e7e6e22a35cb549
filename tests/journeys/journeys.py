#!/usr/bin/env python3
"""Journeys: the real editor as a user meets it. Each journey starts a virtual screen (Xvfb,
1280 x 800) with a window manager (openbox), a fresh HOME and runtime folder, and the program;
drives it with real keyboard and mouse events (xdotool), and judges it by the files it writes and
the pixels it shows (ImageMagick). Every process started is ended. A failing journey keeps its
screenshots and the program's output in <out>/<journey>/.

    journeys.py --program build/mainwindow/kavro --out build/journeys [--only NAME ...]

A journey that meets a fault still being mended is marked with that fault's title: its failure
is reported as skipped (exit code 77) with the title, so the suite stays green until the mend."""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SKIPPED = 77
WINDOW_TITLE = 'Kavro Glimmerpane'


class JourneyFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


class Session:
    """One virtual screen, window manager, fresh HOME and program run."""

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.shots = 0
        self.processes = []
        self.work = os.path.join(folder, 'work')
        shutil.rmtree(self.work, ignore_errors=True)
        self.home = os.path.join(self.work, 'home')
        self.runtime = os.path.join(self.work, 'run')
        self.tmp = os.path.join(self.work, 'tmp')
        self.files = os.path.join(self.work, 'files')
        self.started = time.time()
        for d in (self.home, self.runtime, self.tmp, self.files):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith('XDG_') and k not in ('QT_QPA_PLATFORM', 'DISPLAY', 'WAYLAND_DISPLAY',
                                                               'DBUS_SESSION_BUS_ADDRESS', 'SESSION_MANAGER')}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.tmp, QT_QPA_PLATFORM='xcb',
                        LANG='C.UTF-8', LC_ALL='C.UTF-8')
        self.start_screen()

    # ---- processes

    def spawn(self, args, log=None, display=None):
        out = open(os.path.join(self.folder, log), 'ab') if log else subprocess.DEVNULL
        env = dict(self.env, DISPLAY=display) if display else self.env
        p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT if log else subprocess.DEVNULL,
                             start_new_session=True)
        self.processes.append(p)
        return p

    def start_screen(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x800x24', '-nolisten', 'tcp',
                                 '-noreset'], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        os.close(write)
        self.processes.append(xvfb)
        number = b''
        with os.fdopen(read, 'rb') as f:
            number = f.readline().strip()
        check(number, 'Xvfb did not start')
        self.env['DISPLAY'] = ':' + number.decode()
        self.spawn(['openbox', '--sm-disable'], 'openbox.log')
        self.wait(lambda: 'window id' in run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=self.env).stdout,
                  10, 'the window manager did not start')

    def start(self, *pictures, wait_window=True, display=None):
        p = self.spawn([self.program] + list(pictures), 'program.log', display)
        if wait_window:
            self.wait(lambda: self.window(), 40, 'the main window did not appear')
            time.sleep(1.0)
        return p

    def end(self):
        # The program first (it may still write), the screen last.
        for p in reversed(self.processes):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait(5)
        self.processes = []

    # ---- windows and input

    def xdotool(self, *args):
        return run(['xdotool'] + [str(a) for a in args], env=self.env).stdout.strip()

    def window(self, name=WINDOW_TITLE):
        ids = self.xdotool('search', '--onlyvisible', '--name', name).split()
        return ids[0] if ids else None

    def active_name(self):
        return self.xdotool('getactivewindow', 'getwindowname')

    def geometry(self, window):
        """A window's client area on the screen (xwininfo's absolute corner; xdotool's counts the
        window manager's frame twice)."""
        values = {}
        for line in run(['xwininfo', '-id', str(window)], env=self.env).stdout.splitlines():
            k, _, v = line.strip().partition(':')
            values[k] = v.strip()
        return (int(values['Absolute upper-left X']), int(values['Absolute upper-left Y']), int(values['Width']),
                int(values['Height']))

    def wait(self, condition, seconds, message):
        end = time.time() + seconds
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise JourneyFailed(message)

    def wait_active(self, name, seconds=10):
        return self.wait(lambda: name in self.active_name(), seconds,
                         'no window "%s" came up (active: "%s")' % (name, self.active_name()))

    def key(self, *keys, pause=0.3):
        for k in keys:
            self.xdotool('key', '--clearmodifiers', k)
            time.sleep(pause)

    def type(self, text):
        self.xdotool('type', '--delay', 20, text)
        time.sleep(0.3)

    def log(self, text):
        with open(os.path.join(self.folder, 'steps.log'), 'a') as f:
            f.write('%6.1f %s\n' % (time.time() - self.started, text))

    def move(self, x, y):
        # A synchronous move to where the pointer already is waits for a motion that never comes.
        at = dict(line.split('=', 1) for line in self.xdotool('getmouselocation', '--shell').splitlines() if '=' in line)
        if (at.get('X'), at.get('Y')) != (str(x), str(y)):
            self.xdotool('mousemove', '--sync', x, y)

    def click(self, x, y, button=1):
        self.move(x, y)
        time.sleep(0.1)
        self.xdotool('click', button)
        time.sleep(0.4)

    def drag(self, x1, y1, x2, y2):
        self.xdotool('mousemove', '--sync', x1, y1)
        self.xdotool('mousedown', 1)
        for i in range(1, 11):
            self.xdotool('mousemove', '--sync', x1 + (x2 - x1) * i // 10, y1 + (y2 - y1) * i // 10)
            time.sleep(0.03)
        self.xdotool('mouseup', 1)
        time.sleep(0.4)

    def popups(self):
        """The program's top-level windows that are not the main window: menus, dialogs, and
        the drop-down lists, which carry no class."""
        out = run(['xwininfo', '-root', '-children'], env=self.env).stdout
        found = []
        for line in out.splitlines():
            parts = line.split()
            if len(parts) < 4 or not ('("kavro" "kavro")' in line or '(has no name): ()' in line):
                continue
            geometry = [p for p in parts if 'x' in p and '+' in p and p[0].isdigit()]
            if not geometry:
                continue
            size, _, at = geometry[0].partition('+')
            w, h = (int(v) for v in size.split('x'))
            x, y = (int(v) for v in at.split('+')[:2])
            found.append((parts[0], x, y, w, h))
        return found

    def new_popup(self, before):
        known = {p[0] for p in before}
        return self.wait(lambda: next((p for p in self.popups() if p[0] not in known and p[4] > 10), None), 5,
                         'no menu opened')

    def menu_rows(self, popup, items):
        """Screen centres of a popup menu's items. The menu's separator lines split it into the
        groups of the menu table; the items of a group share its height evenly."""
        _, x, y, w, h = popup
        shot = self.screenshot('menu')
        column = run(['convert', shot, '-crop', '1x%d+%d+%d' % (h, x + 13, y), '+repage', '-depth', '8', 'txt:-']).stdout
        colours = [line.split()[-1] for line in column.splitlines()[1:]]
        border = colours[0]
        lines = [i for i, c in enumerate(colours) if c == border]
        groups, current = [], []
        for caption, children, *_ in items:
            if caption == '-':
                groups.append(current)
                current = []
            else:
                current.append(caption)
        groups.append(current)
        check(len(lines) == len(groups) + 1, 'the menu shows %d groups, its table has %d' % (len(lines) - 1, len(groups)))
        spans = list(zip(groups, lines, lines[1:]))
        steps = sorted((b - t) / len(g) for g, t, b in spans if g)
        typical = steps[len(steps) // 2]
        centres = {}
        for group, top, bottom in spans:
            # The recent lists hide while they are empty, the later one first.
            shown = round((bottom - top) / typical) if group else 0
            for caption in reversed(list(group)):
                if len(group) > shown and caption in HIDDEN_WHILE_EMPTY:
                    group = [c for c in group if c != caption]
            # A group with other hidden items (a command this platform lacks) is left out.
            if not group or shown != len(group):
                continue
            step = (bottom - top) / len(group)
            for i, caption in enumerate(group):
                centres[caption] = (x + w // 3, int(y + top + step * (i + 0.5)) + 2)
        return centres

    def menu(self, *path, submenu=False):
        """Runs a main-menu command with the mouse as a user does: the menu opened with Alt and
        its mnemonic, then each item clicked where the menu shows it. With submenu, the last item
        is a submenu the program fills itself: the opened submenu is returned."""
        self.log('menu ' + ' > '.join(path))
        top, items = MENU.top(path[0])
        before = self.popups()
        self.key('alt+' + top.lower())
        popup = self.new_popup(before)
        for depth, name in enumerate(path[1:]):
            time.sleep(0.3)
            rows = self.menu_rows(popup, items)
            check(name in rows, 'no menu item "%s" shows under %s' % (name, ' > '.join(path[:depth + 1])))
            items = next(children for caption, children, *_ in items if caption == name)
            before = self.popups()
            self.click(*rows[name])
            if depth + 2 < len(path) or submenu:
                popup = self.new_popup(before)
        time.sleep(0.5)
        return popup

    def screenshot(self, name=None):
        self.shots += 1
        self.log('screenshot %s' % name)
        path = os.path.join(self.folder, '%02d-%s.png' % (self.shots, name or 'screen'))
        run(['import', '-window', 'root', path], env=self.env)
        return path

    def file(self, name):
        return os.path.join(self.files, name)


# ---- the main menu, as the program's menu table lists it

# Submenus that the program hides while their list is empty.
HIDDEN_WHILE_EMPTY = ('Last Opened Files', 'Last Opened Projects')

class MenuTable:
    """The program's main menu read from its source table: one item a line, indented two blanks
    a level, "Name|Caption[|Shortcut]"; "-" is a separator."""

    def __init__(self, source):
        self.menus = []
        stack = [(-1, self.menus)]
        with open(source) as f:
            text = f.read()
        body = text.split('R"(', 1)[1].split(')"', 1)[0]
        for line in body.splitlines():
            if not line.strip():
                continue
            depth = (len(line) - len(line.lstrip(' '))) // 2
            caption = '-' if line.strip() == '-' else line.strip().split('|')[1]
            children = []
            while stack[-1][0] >= depth:
                stack.pop()
            stack[-1][1].append((caption.replace('&', ''), children, caption))
            stack.append((depth, children))

    def top(self, name):
        for caption, children, raw in self.menus:
            if caption == name:
                return raw[raw.index('&') + 1], children
        raise JourneyFailed('no menu "%s"' % name)


MENU = None


# ---- pictures

def make_picture(path, size='400x300', draw=None):
    """A picture of four coloured quarters (and an optional extra ImageMagick draw)."""
    w, h = (int(v) for v in size.split('x'))
    args = ['convert', '-size', size, 'xc:white',
            '-fill', '#d02020', '-draw', 'rectangle 0,0 %d,%d' % (w // 2 - 1, h // 2 - 1),
            '-fill', '#20a020', '-draw', 'rectangle %d,0 %d,%d' % (w // 2, w - 1, h // 2 - 1),
            '-fill', '#2040d0', '-draw', 'rectangle 0,%d %d,%d' % (h // 2, w // 2 - 1, h - 1),
            '-fill', '#e0c020', '-draw', 'rectangle %d,%d %d,%d' % (w // 2, h // 2, w - 1, h - 1)]
    if draw:
        args += draw
    subprocess.run(args + [path], check=True)
    return path


def picture_size(path):
    out = run(['identify', '-format', '%w %h', path]).stdout.split()
    return (int(out[0]), int(out[1])) if len(out) == 2 else None


def pixel(path, x, y):
    out = run(['convert', path, '-format', '%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] '
               '%%[fx:int(255*p{%d,%d}.b)]' % (x, y, x, y, x, y), 'info:']).stdout.split()
    return tuple(int(v) for v in out)


def differing_pixels(a, b, region=None):
    """Pixels that differ between two pictures of one size (None when the sizes differ), in a
    region (x, y, w, h) of both when given."""
    if picture_size(a) != picture_size(b):
        return None
    if region:
        crops = []
        for picture in (a, b):
            crops.append(picture[:-4] + '-region.png')
            x, y, w, h = region
            subprocess.run(['convert', picture, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', crops[-1]], check=True)
        a, b = crops
    r = run(['compare', '-metric', 'AE', a, b, 'null:'])
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        return None


def rgb(text):
    """(r, g, b) of ImageMagick's "srgb(r,g,b)" or "#rrggbb"."""
    if text.startswith('#'):
        return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))
    return tuple(int(float(v.rstrip('%'))) for v in text[text.index('(') + 1:text.index(')')].split(',')[:3])


def near(c1, c2, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(c1, c2))


# ---- the journeys

JOURNEYS = {}
# Journeys that meet a fault still being mended: name -> the fault's title.
EXPECTED_TO_FAIL = {}


def journey(name, expected_to_fail=None):
    def register(function):
        JOURNEYS[name] = function
        if expected_to_fail:
            EXPECTED_TO_FAIL[name] = expected_to_fail
        return function
    return register



def instance_folders(s):
    return [d for d in (os.listdir(os.path.join(s.tmp, 'kavrotempdir'))
                        if os.path.isdir(os.path.join(s.tmp, 'kavrotempdir')) else [])
            if d.startswith('kavro6glimmerpane')]


def screen_has(s, colour, name, tolerance=12, minimum=200):
    """Pixels of about this colour on the screen (a photograph of the whole screen)."""
    shot = s.screenshot(name)
    r, g, b = colour
    out = run(['convert', shot, '-fuzz', '%d%%' % (tolerance * 100 // 255), '-fill', 'black', '+opaque',
               '#%02x%02x%02x' % colour, '-fill', 'white', '-opaque', '#%02x%02x%02x' % colour,
               '-format', '%[fx:int(mean*w*h)]', 'info:']).stdout.strip()
    return int(out or 0) >= minimum


def picture_on_screen(s, shot, colours):
    """The rectangle (x, y, w, h) of the canvas holding pixels of any of these colours."""
    cx, cy, cw, ch = CANVAS(s)
    args = ['convert', shot, '-crop', '%dx%d+%d+%d' % (cw, ch, cx, cy), '+repage', '-fill', 'black', '-fuzz', '6%']
    for c in colours:
        args += ['-fill', 'white', '-opaque', '#%02x%02x%02x' % c]
    args += ['-fill', 'black', '+opaque', 'white', '-trim', '-format', '%w %h %X %Y', 'info:']
    w, h, x, y = run(args).stdout.split()
    return cx + int(x), cy + int(y), int(w), int(h)


QUARTERS = [(0xd0, 0x20, 0x20), (0x20, 0xa0, 0x20), (0x20, 0x40, 0xd0), (0xe0, 0xc0, 0x20)]


def type_into_file_dialog(s, path):
    """The open or save dialog of the program: a full path typed into File Name, then Return."""
    s.key('ctrl+a')
    s.type(path)
    s.key('Return')


# ---- where the program's controls are, from its main window's top-left corner (1280 x 800)

def main_window_origin(s):
    x, y, _, _ = s.geometry(s.window())
    return x, y


# The canvas tools' buttons in the two columns down the left edge, by tool number.
TOOL_BUTTONS = {1: (48, 69), 24: (16, 373)}


def CANVAS(s):
    """The picture's area of the main window, on the screen."""
    x, y = main_window_origin(s)
    return x + 245, y + 113, 750, 640


def TOOL_BUTTON(s, tool):
    x, y = main_window_origin(s)
    dx, dy = TOOL_BUTTONS[tool]
    return x + dx, y + dy


def dialog_button(s, window, from_right, from_bottom):
    x, y, w, h = s.geometry(window)
    return x + w - from_right, y + h - from_bottom


def FILTER_CONTROLS(s, dialog):
    """The Filters/Effects dialog's intensity slider, Apply and Ok (its height follows the tallest
    filter's controls and the screen, so Ok is placed from the bottom)."""
    x, y, _, h = s.geometry(dialog)
    return (x + 593, y + 28), (x + 664, y + 52), (x + 431, y + h - 17)


def BATCH_TOOLBAR(s):
    """The batch bar among the tool bars: its script list (a light green box), then Start,
    Start [from..to] (green arrows) and Stop (a red square). The bar takes the width of its
    contents: it is whole when the list and all three buttons show on the screen."""
    x, y = main_window_origin(s)
    shot = s.screenshot('batch-bar')
    row = run(['convert', shot, '-crop', '1280x1+0+%d' % (y + 34), '+repage', '-depth', '8', 'txt:-']).stdout
    colours = [rgb(line.split()[2]) for line in row.splitlines()[1:]]

    def runs(colour, tolerance, start=0, gap=1):
        found = []
        for i in range(start, len(colours)):
            if near(colours[i], colour, tolerance):
                if found and i - found[-1][1] <= gap:
                    found[-1][1] = i
                else:
                    found.append([i, i])
        return found

    lists = [r for r in runs((180, 225, 170), 6) if r[1] - r[0] >= 100]
    check(lists, 'no batch bar shows')
    left, right = lists[0]
    starts = runs((40, 150, 60), 12, right, 10)
    stops = [r for r in runs((200, 40, 40), 16, right, 10) if r[1] - r[0] >= 8]
    check(len(starts) >= 2 and stops and stops[0][0] > starts[1][1] and stops[0][1] < len(colours) - 2,
          'the batch bar is cut: Start, Start [from..to] and Stop do not all show beside the script list '
          '(green arrows at %s, red at %s)' % (starts, stops))
    start = starts[0]
    return ((left + right) // 2, y + 31), ((start[0] + start[1]) // 2, y + 34)


def BATCH_ITEMS(s, popup):
    """The last two entries of the opened script list, Resize and SAVE TO FILE, once the list is
    scrolled to its end: the tick boxes of the rows at its bottom (the list is as wide as its
    names, so it has no scroll bar below)."""
    _, x, y, w, h = popup
    bottom = y + h - 2
    return {'Resize': (x + 11, bottom - 22), 'SAVE TO FILE': (x + 11, bottom - 8)}


def colour_centre(shot, colour, region):
    """The centre of the pixels of about this colour within region (x, y, w, h) of a screenshot."""
    x, y, w, h = region
    # Everything else black first: a white background must not count as the colour.
    out = run(['convert', shot, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', '-fuzz', '6%', '-fill', 'black',
               '+opaque', '#%02x%02x%02x' % colour, '-fill', 'white', '-opaque', '#%02x%02x%02x' % colour, '-trim',
               '-format', '%w %h %X %Y', 'info:']).stdout.split()
    check(len(out) == 4 and int(out[0]) < w, 'nothing of colour %s shows' % (colour,))
    tw, th, tx, ty = (int(v) for v in out)
    return x + tx + tw // 2, y + ty + th // 2, tw, th


def dark_pixels(shot, region):
    x, y, w, h = region
    out = run(['convert', shot, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', '-colorspace', 'Gray',
               '-threshold', '40%', '-negate', '-format', '%[fx:int(mean*w*h)]', 'info:']).stdout.strip()
    return int(out or 0)


@journey('crop_and_save_as')
def crop_and_save_as(s):
    """First start with a picture; the work-area tool dragged over part of it; Crop to Work Area;
    File > Save Picture As with a full path typed into File Name: the file is that part."""
    picture = make_picture(s.file('picture.png'))
    s.start(picture)
    s.menu('View', 'Actual Pixels (1:1)')
    x, y, w, h = picture_on_screen(s, s.screenshot('opened'), QUARTERS)
    check(abs(w - 400) <= 4 and abs(h - 300) <= 4, 'the picture shows %dx%d at 1:1, not 400x300' % (w, h))
    s.click(*TOOL_BUTTON(s, 1))
    s.drag(x + 50, y + 40, x + 250, y + 190)
    s.menu('Edit', 'Crop to Work Area')
    time.sleep(1)
    s.screenshot('cropped')
    out = s.file('out.png')
    s.key('ctrl+shift+s')
    s.wait_active('Save', 10)
    type_into_file_dialog(s, out)
    # A format's options may follow: take them as they are.
    time.sleep(1.5)
    if 'Kavro Glimmerpane' not in s.active_name():
        s.key('Return')
    s.wait(lambda: os.path.exists(out), 10, 'no file at the typed path %s' % out)
    size = picture_size(out)
    check(size and abs(size[0] - 200) <= 2 and abs(size[1] - 150) <= 2, 'the saved picture is %s, not about 200x150' % (size,))
    # The crop's corner quarters: red above left, yellow below right.
    check(near(pixel(out, 5, 5), QUARTERS[0]) and near(pixel(out, size[0] - 5, size[1] - 5), QUARTERS[3]),
          'the saved picture is not the dragged part of the picture')
    expected = s.file('expected.png')
    subprocess.run(['convert', picture, '-crop', '%dx%d+50+40' % size, '+repage', expected], check=True)
    check(differing_pixels(out, expected) is not None and differing_pixels(out, expected) <= 2 * (size[0] + size[1]),
          'the saved picture differs from the dragged part')


@journey('recent_files')
def recent_files(s):
    """Two pictures opened through the File menu's dialog; Exit; the next start's recent menu
    lists both and opens one."""
    one = make_picture(s.file('one.png'))
    two = s.file('two.png')
    subprocess.run(['convert', '-size', '320x240', 'xc:#20c0c0', two], check=True)
    s.start()
    s.key('ctrl+o')
    s.wait_active('Open', 10)
    type_into_file_dialog(s, s.files)
    time.sleep(0.5)
    s.type('"one.png" "two.png"')
    s.key('Return')
    s.wait(lambda: screen_has(s, (0x20, 0xc0, 0xc0), 'opened'), 10, 'the pictures did not open')
    s.menu('File', 'Exit')
    s.wait(lambda: s.processes[-1].poll() is not None, 15, 'the editor did not end on File > Exit')
    settings = os.path.join(s.home, '.config', 'Varnhold_software', 'Kavro_6_0', 'HKEY_CURRENT_USER.reg')
    text = open(settings, errors='replace').read() if os.path.exists(settings) else ''
    check(one in text and two in text, 'the settings do not list both opened files')
    s.start()
    # The newest first: two, then one.
    recent = s.menu('File', 'Last Opened Files', submenu=True)
    rows = s.menu_rows(recent, [('two.png', []), ('one.png', [])])
    s.click(*rows['one.png'])
    s.wait(lambda: screen_has(s, QUARTERS[0], 'reopened'), 10, 'the recent menu did not open the first picture')


@journey('layer_survives_tab_switch')
def layer_survives_tab_switch(s):
    """A new blank layer with a rectangle drawn on it survives a switch to another tab and back;
    saved as a project, closed and reopened, it composes the same."""
    first = make_picture(s.file('first.png'))
    second = s.file('second.png')
    subprocess.run(['convert', '-size', '300x200', 'xc:#808080', second], check=True)
    s.start(second, first)
    s.menu('View', 'Actual Pixels (1:1)')
    s.menu('Layer', 'Image Layer', 'New Blank Layer..')
    s.wait_active('New Layer', 10)
    # A clear layer: "Filled" off, then Create.
    dx, dy, _, _ = s.geometry(s.xdotool('getactivewindow'))
    s.click(dx + 18, dy + 76)
    s.click(dx + 89, dy + 181)
    time.sleep(1)
    layer = s.screenshot('layer')
    x, y, w, h = picture_on_screen(s, layer, QUARTERS)
    s.click(*TOOL_BUTTON(s, 24))
    s.drag(x + 150, y + 100, x + 250, y + 200)
    time.sleep(1)
    drawn = s.screenshot('drawn')
    check(differing_pixels(layer, drawn, CANVAS(s)), 'the rectangle tool drew nothing')
    s.key('ctrl+Tab')
    time.sleep(1)
    s.key('ctrl+Tab')
    time.sleep(1.5)
    back = s.screenshot('back')
    check(differing_pixels(drawn, back) == 0, 'the picture shows otherwise after a tab switch and back')
    project = s.file('drawn.kcs')
    s.menu('File', 'Save Kavro Project..')
    s.wait_active('Save', 10)
    type_into_file_dialog(s, project)
    s.wait(lambda: os.path.exists(project), 10, 'the project was not saved')
    s.key('ctrl+w')
    time.sleep(1)
    s.menu('File', 'Open Kavro Project..')
    s.wait_active('Open', 10)
    type_into_file_dialog(s, project)
    s.wait(lambda: 'drawn.kcs' in s.active_name(), 10, 'the project did not reopen')
    time.sleep(0.5)
    s.menu('View', 'Actual Pixels (1:1)')
    reopened = s.screenshot('reopened')
    # The picture itself, inside the current layer's dashed outline: the palettes beside it show
    # another current layer and tool after reopening.
    picture = (x + 2, y + 2, w - 4, h - 4)
    check(differing_pixels(drawn, reopened, picture) == 0, 'the reopened project composes otherwise (%s pixels of '
          'the picture differ)' % differing_pixels(drawn, reopened, picture))


@journey('batch_resize')
def batch_resize(s):
    """Three pictures open; View > Batch Toolbar; Resize and SAVE TO FILE ticked; Start: three
    files of the new size appear."""
    names = []
    for i in range(3):
        names.append(make_picture(s.file('batch%d.png' % i), '400x300'))
    s.start(*names)
    s.menu('View', 'Batch Toolbar')
    time.sleep(1)
    s.screenshot('toolbar')
    combo, start = BATCH_TOOLBAR(s)
    before = s.popups()
    s.click(*combo)
    popup = s.new_popup(before)
    # Resize and SAVE TO FILE end the list: scrolled down with the wheel.
    s.xdotool('mousemove', '--sync', popup[1] + 60, popup[2] + popup[4] // 2)
    for _ in range(30):
        s.xdotool('click', 5)
    time.sleep(0.5)
    s.screenshot('script-list')
    for item, at in BATCH_ITEMS(s, popup).items():
        s.click(*at)
    s.screenshot('ticked')
    s.key('Escape')
    s.click(*start)
    # Resize asks how: half the size.
    s.wait_active('Batch Resize', 10)
    s.key('ctrl+a')
    s.type('50')
    s.key('Return')
    # SAVE TO FILE asks where (its folder is picked, not typed): the home folder it offers.
    out = s.home
    s.wait_active('Batch Save Options', 10)
    s.screenshot('save-options')
    s.key('Return')
    written = lambda: sorted(f for f in os.listdir(out) if f.lower().endswith('.bmp'))
    s.wait(lambda: len(written()) >= 3, 15, 'the batch wrote %s' % written())
    time.sleep(1)
    s.screenshot('done')
    made = written()
    check(len(made) == 3, 'the batch wrote %s' % made)
    sizes = [picture_size(os.path.join(out, f)) for f in made]
    check(all(size == (200, 150) for size in sizes), 'the batch wrote pictures of %s, not 200x150' % sizes)


# The Browse Pictures window's thumbs menu, as the menu table's items.
BROWSE_MENU = [(c, []) for c in (
    'Recreate Thumbnails', 'Refresh Files', 'Browse this Folder Recursively', '-', 'Select All', 'Deselect All', '-',
    'Load as New Project', 'Load as Layer in Current Project', 'Load as Object', '-', 'Delete Selected Files',
    'Copy Selected Files', 'Cut Selected Files', 'Paste Files', 'Convert (Make Copy) Selected Files to', '-',
    'Print Files..', 'Rotate Marked Files')]


@journey('browse_delete')
def browse_delete(s):
    """File > Browse Pictures on a folder of named pictures (the home folder it starts in): names
    under the thumbs; a right-click, Escape, a move over another thumb, Delete: the selected file
    goes to the trash."""
    colours = [(0xd0, 0x20, 0x20), (0x20, 0xa0, 0x20), (0x20, 0x40, 0xd0), (0xe0, 0xc0, 0x20)]
    for i, colour in enumerate(colours):
        subprocess.run(['convert', '-size', '200x150', 'xc:#%02x%02x%02x' % colour,
                        os.path.join(s.home, 'pic%d.png' % i)], check=True)
    s.start()
    s.key('ctrl+b')
    s.wait_active('Browse Pictures', 10)
    time.sleep(3)
    window = s.geometry(s.xdotool('getactivewindow'))
    shot = s.screenshot('browse')
    # The thumbs pane is the window's right part.
    pane = (window[0] + window[2] // 2, window[1], window[2] // 2, window[3])
    first = colour_centre(shot, colours[0], pane)
    second = colour_centre(shot, colours[1], pane)
    check(dark_pixels(shot, (first[0] - 45, first[1] + first[3] // 2 + 4, 90, 30)) > 20,
          'no file name under the thumbs')
    s.log('select the first thumb, right-click it, Escape')
    s.click(first[0], first[1])
    s.click(first[0], first[1], button=3)
    s.key('Escape')
    s.log('move over the second thumb')
    s.move(second[0], second[1])
    time.sleep(0.5)
    # Delete Selected Files from the pane's menu, opened on its empty part below the thumbs.
    before = s.popups()
    s.click(first[0], pane[1] + pane[3] - 80, button=3)
    popup = s.new_popup(before)
    rows = s.menu_rows(popup, BROWSE_MENU)
    s.click(*rows['Delete Selected Files'])
    time.sleep(1)
    s.screenshot('delete-question')
    s.key('Return')
    time.sleep(1.5)
    trash = os.path.join(s.home, '.local', 'share', 'Trash', 'files')
    gone = sorted(os.listdir(trash)) if os.path.isdir(trash) else []
    check(gone == ['pic0.png'], 'the trash holds %s, not the selected pic0.png' % gone)

def damaged_dng(path):
    """659 bytes that begin as a camera's DNG, with a colour-filter pattern far past the data: the
    camera-raw library of Debian 12 dies of it while it identifies the file."""
    entries = [(0x010F, 2, 6, 38), (0x828E, 11, 36, 0x7FFFFFF0)]
    data = b'II*\0' + (8).to_bytes(4, 'little') + len(entries).to_bytes(2, 'little')
    for tag, kind, count, value in entries:
        data += b''.join(v.to_bytes(n, 'little') for v, n in ((tag, 2), (kind, 2), (count, 4), (value, 4)))
    data += bytes(4) + b'Kavro\0'
    with open(path, 'wb') as f:
        f.write(data.ljust(659, b'\0'))
    return path


def error_log(s):
    """What the program wrote into its error log this run."""
    text = ''
    for root, _, files in os.walk(s.tmp):
        for name in files:
            if name == 'errors.txt':
                text += open(os.path.join(root, name), errors='replace').read()
    return text


@journey('damaged_raw_file')
def damaged_raw_file(s):
    """A damaged camera raw file beside pictures in the home folder: opened through File > Open it
    cannot be opened, and says so; the picture opened before is still there; the thumbnails
    browser on that folder shows the pictures; the editor lives throughout."""
    holiday = damaged_dng(os.path.join(s.home, 'holiday.dng'))
    colours = [(0xd0, 0x20, 0x20), (0x20, 0xa0, 0x20)]
    for i, colour in enumerate(colours):
        subprocess.run(['convert', '-size', '200x150', 'xc:#%02x%02x%02x' % colour,
                        os.path.join(s.home, 'pic%d.png' % i)], check=True)
    first = make_picture(s.file('first.png'))
    main = s.start(first)
    s.key('ctrl+o')
    s.wait_active('Open', 10)
    type_into_file_dialog(s, holiday)
    # The camera raw options come first, with the file's preview; then the file is read.
    s.wait_active('Raw Import Parameters', 15)
    s.screenshot('raw-options')
    s.key('Return')
    # A fault of the file, not of the program: told in a message box, not written to the error log.
    s.wait_active('Error', 20)
    check(main.poll() is None, 'the editor ended on the damaged file')
    check('holiday.dng' not in error_log(s), 'the damaged file was logged as a program fault: %s' % error_log(s))
    s.screenshot('error')
    s.key('Return')
    s.wait(lambda: screen_has(s, QUARTERS[0], 'still-open'), 10, 'the picture opened before is gone')
    s.key('ctrl+b')
    s.wait_active('Browse Pictures', 10)
    time.sleep(3)
    check(main.poll() is None, 'the editor ended while it browsed the folder')
    window = s.geometry(s.xdotool('getactivewindow'))
    shot = s.screenshot('browse')
    pane = (window[0] + window[2] // 2, window[1], window[2] // 2, window[3])
    for colour in colours:
        colour_centre(shot, colour, pane)


@journey('second_start_hands_over')
def second_start_hands_over(s):
    """A second start with a picture hands it to the running one: one process, two pictures."""
    first = make_picture(s.file('first.png'))
    second = s.file('second.png')
    subprocess.run(['convert', '-size', '300x200', 'xc:#c020c0', second], check=True)
    main = s.start(first)
    check(not screen_has(s, (0xc0, 0x20, 0xc0), 'first'), 'the second picture shows before it was handed over')
    handing = s.start(second, wait_window=False)
    try:
        code = handing.wait(20)
    except subprocess.TimeoutExpired:
        raise JourneyFailed('the second start did not end after handing its picture over')
    check(code == 0, 'the second start ended with %d' % code)
    check(main.poll() is None, 'the running editor ended')
    s.wait(lambda: screen_has(s, (0xc0, 0x20, 0xc0), 'handed-over'), 10, 'the handed-over picture does not show')


def flat_picture(path, colour, size='300x200'):
    subprocess.run(['convert', '-size', size, 'xc:' + colour, path], check=True)
    return path


def hand_over(s, picture):
    """A second start with Picture, which it hands to the running editor: the current picture is
    parked behind it."""
    handing = s.start(picture, wait_window=False)
    try:
        handing.wait(20)
    except subprocess.TimeoutExpired:
        raise JourneyFailed('the second start did not end after handing its picture over')


@journey('sigterm_ends_cleanly')
def sigterm_ends_cleanly(s):
    """SIGTERM with a changed picture parked behind another: the process ends, its working folder
    goes, and the changed picture is kept as a project for the next start."""
    picture = make_picture(s.file('picture.png'))
    main = s.start(picture)
    check(len(instance_folders(s)) == 1, 'no working folder while running: %s' % instance_folders(s))
    s.menu('Process', 'Negative')
    # The negative of the red quarter shows.
    s.wait(lambda: screen_has(s, (0x2f, 0xdf, 0xdf), 'changed'), 10, 'the picture did not change')
    # A second start hands another picture over: the changed one is parked behind it.
    hand_over(s, flat_picture(s.file('other.png'), '#c020c0'))
    s.wait(lambda: screen_has(s, (0xc0, 0x20, 0xc0), 'parked'), 10, 'the handed-over picture does not show')
    main.send_signal(signal.SIGTERM)
    try:
        main.wait(15)
    except subprocess.TimeoutExpired:
        raise JourneyFailed('the editor did not end on SIGTERM')
    check(instance_folders(s) == [], 'working folder left behind: %s' % instance_folders(s))
    kept_folder = os.path.join(s.home, 'Documents', 'Kavro Glimmerpane 6', 'Recovered')
    kept = sorted(os.listdir(kept_folder)) if os.path.isdir(kept_folder) else []
    check('picture.kcs' in kept, 'the parked changed picture was not kept: %s' % kept)
    check(not any(k.startswith('other') for k in kept), 'the unchanged picture was kept: %s' % kept)


def recovered_file(s, name):
    return os.path.join(s.home, 'Documents', 'Kavro Glimmerpane 6', 'Recovered', name)


def recovered_projects(s):
    folder = recovered_file(s, '')
    return sorted(f for f in os.listdir(folder) if f.endswith('.kcs')) if os.path.isdir(folder) else []


def end_display(s):
    """Ends the X server as a crashed desktop or a dropped remote connection does; the window
    manager goes with it."""
    xvfb = next(p for p in s.processes if p.args[0] == 'Xvfb' and p.poll() is None)
    os.killpg(xvfb.pid, signal.SIGTERM)
    xvfb.wait(10)
    s.processes = [p for p in s.processes if p.poll() is None]


class BreakingDisplay:
    """The screen reached through a connection that breaks as a dying X server's does: first the
    program's requests find it closed while its events still come, then the events end too. Each
    connection is a pair of sockets pumped by two threads."""

    def __init__(self, s):
        self.real = int(s.env['DISPLAY'][1:])
        # A display number nobody serves, in the abstract namespace the X library tries first.
        for number in range(self.real + 100, self.real + 200):
            if os.path.exists('/tmp/.X11-unix/X%d' % number):
                continue
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.listener.bind('\0/tmp/.X11-unix/X%d' % number)
                break
            except OSError:
                self.listener.close()
        else:
            raise JourneyFailed('no free display number for the breaking connection')
        self.display = ':%d' % number
        self.listener.listen(8)
        self.connections = []
        self.broken = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                program, _ = self.listener.accept()
            except OSError:
                return
            if self.broken:
                program.close()
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect('\0/tmp/.X11-unix/X%d' % self.real)
            except OSError:
                server.connect('/tmp/.X11-unix/X%d' % self.real)
            self.connections.append((program, server))
            for source, target in ((program, server), (server, program)):
                threading.Thread(target=self.pump, args=(source, target), daemon=True).start()

    @staticmethod
    def pump(source, target):
        # Descriptors travel too: the window's pixels go through shared memory handed over as one.
        try:
            while True:
                data, fds, _, _ = socket.recv_fds(source, 65536, 16)
                if not data:
                    return
                sent = socket.send_fds(target, [data], fds) if fds else 0
                target.sendall(data[sent:])
                for fd in fds:
                    os.close(fd)
        except OSError:
            return

    def break_requests(self):
        """From now on the program's writes fail (EPIPE); the server's events still reach it."""
        self.broken = True
        for program, _ in self.connections:
            program.shutdown(socket.SHUT_RD)

    def end(self):
        self.listener.close()
        for program, server in self.connections:
            for end in (program, server):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()


def ended(process, how, seconds=20):
    try:
        code = process.wait(seconds)
    except subprocess.TimeoutExpired:
        raise JourneyFailed('the editor did not end after %s' % how)
    check(code == 0, 'the editor ended with %s after %s' % (
        'signal %d' % -code if code < 0 else 'status %d' % code, how))


@journey('display_lost_keeps_work')
def display_lost_keeps_work(s):
    """The X server ends with a changed picture open: the editor ends with status 0, keeps the
    picture as a project in Recovered and removes its working folder; the next start offers it."""
    picture = make_picture(s.file('picture.png'))
    main = s.start(picture)
    s.menu('Process', 'Negative')
    s.wait(lambda: screen_has(s, (0x2f, 0xdf, 0xdf), 'changed'), 10, 'the picture did not change')
    end_display(s)
    ended(main, 'the display ended')
    check(recovered_projects(s) == ['picture.kcs'], 'kept projects: %s' % recovered_projects(s))
    check(instance_folders(s) == [], 'working folder left behind: %s' % instance_folders(s))
    s.start_screen()
    s.start(wait_window=False)
    s.wait(lambda: s.window('Confirmation'), 40, 'the next start did not offer the kept project')
    s.screenshot('offered')


@journey('display_lost_keeps_every_project')
def display_lost_keeps_every_project(s):
    """The X server ends with three changed pictures open: two parked, two of one name from two
    folders, one with a layer. The editor ends with status 0 and keeps each as a project of its
    own with its own pixels; the next start offers all three."""
    photos = []
    for folder, size in (('camera', '400x300'), ('phone', '360x240')):
        os.makedirs(s.file(folder))
        photos.append(make_picture(s.file(os.path.join(folder, 'photo.png')), size))
    negative_red, negative_magenta = (0x2f, 0xdf, 0xdf), (0x3f, 0xdf, 0x3f)
    main = s.start(photos[0])
    s.menu('Process', 'Negative')
    s.wait(lambda: screen_has(s, negative_red, 'changed'), 10, 'the picture did not change')
    s.menu('Edit', 'Restore Original Picture on New Layer')
    s.wait(lambda: not screen_has(s, negative_red, 'layer'), 10, 'no layer of the original shows')
    hand_over(s, photos[1])
    s.wait(lambda: s.window('360 X 240'), 10, 'the second photo does not show')
    s.menu('Process', 'Negative')
    s.wait(lambda: screen_has(s, negative_red, 'second changed'), 10, 'the second photo did not change')
    hand_over(s, flat_picture(s.file('other.png'), '#c020c0'))
    s.wait(lambda: screen_has(s, (0xc0, 0x20, 0xc0), 'other'), 10, 'the third picture does not show')
    s.menu('Process', 'Negative')
    s.wait(lambda: screen_has(s, negative_magenta, 'other changed'), 10, 'the third picture did not change')
    end_display(s)
    ended(main, 'the display ended')
    kept = recovered_projects(s)
    check(kept == ['other.kcs', 'photo (2).kcs', 'photo.kcs'], 'kept projects: %s' % kept)
    folder = os.path.dirname(recovered_file(s, 'other.kcs'))
    # Each background is its own picture's negative; the first photo keeps its layer.
    found = {}
    for name in kept:
        path = os.path.join(folder, name)
        with open(path[:-4] + '.dat', encoding='latin-1') as f:
            layers = int(f.read().splitlines()[17])
        background = 'bmp:%s[0]' % path
        found[picture_size(background)] = (pixel(background, 10, 10), layers)
    check(found == {(400, 300): (negative_red, 1), (360, 240): (negative_red, 0), (300, 200): (negative_magenta, 0)},
          'kept (size: corner colour, layers): %s' % found)
    check(instance_folders(s) == [], 'working folder left behind: %s' % instance_folders(s))
    s.start_screen()
    main = s.start(wait_window=False)
    s.wait(lambda: s.window('Confirmation'), 40, 'the next start did not offer the kept projects')
    s.key('Return')
    s.wait(lambda: s.window('photo'), 20, 'the kept projects did not open')
    main.send_signal(signal.SIGTERM)
    ended(main, 'SIGTERM after the offer')
    # Opened from their files they count as saved: nothing more is kept.
    check(recovered_projects(s) == kept, 'kept after the offer: %s' % recovered_projects(s))


@journey('display_breaks_under_a_request')
def display_breaks_under_a_request(s):
    """The display's connection breaks while the program is still sending to it, before its
    events say so (a dying server, a dropped remote link): the editor ends with status 0 rather
    than being killed by the broken pipe, and keeps the changed picture."""
    picture = make_picture(s.file('picture.png'))
    display = BreakingDisplay(s)
    main = s.start(picture, display=display.display)
    s.menu('Process', 'Negative')
    s.wait(lambda: screen_has(s, (0x2f, 0xdf, 0xdf), 'changed'), 10, 'the picture did not change')
    display.break_requests()
    # Input still reaches the program, and it answers with requests: a menu, the pointer's moves.
    s.key('alt+f')
    window = s.window()
    for x, y in ((100, 100), (300, 300), (500, 200)):
        s.xdotool('mousemove', '--window', window, x, y)
        time.sleep(0.2)
    time.sleep(1.0)
    display.end()
    ended(main, 'the display broke under a request')
    check(recovered_projects(s) == ['picture.kcs'], 'kept projects: %s' % recovered_projects(s))
    check(instance_folders(s) == [], 'working folder left behind: %s' % instance_folders(s))


# Runs of each end in ends_without_crash; KG_END_RUNS=20 for a longer look by hand.
END_RUNS = int(os.environ.get('KG_END_RUNS', '2'))


@journey('ends_without_crash')
def ends_without_crash(s):
    """Each way a run ends (File > Exit, SIGTERM, the display gone), a few times over: every run
    ends with status 0 and no crash."""
    picture = make_picture(s.file('picture.png'))
    for run_number in range(END_RUNS):
        for how in ('File > Exit', 'SIGTERM', 'the display ended'):
            s.log('run %d: %s' % (run_number + 1, how))
            main = s.start(picture)
            if how == 'File > Exit':
                s.menu('File', 'Exit')
            elif how == 'SIGTERM':
                main.send_signal(signal.SIGTERM)
            else:
                end_display(s)
            ended(main, how + ' (run %d)' % (run_number + 1))
            check(instance_folders(s) == [], 'working folder left behind: %s' % instance_folders(s))
            if how == 'the display ended':
                s.start_screen()


# Rounds of two_starts_at_once; KG_START_RUNS=20 for a longer look by hand.
START_RUNS = int(os.environ.get('KG_START_RUNS', '3'))


@journey('two_starts_at_once')
def two_starts_at_once(s):
    """Two starts at the same moment, each with a picture, a few times over: one program opens
    both, the other start ends with status 0 once it has handed its picture over."""
    colours = {'one': (0xc0, 0x20, 0xc0), 'two': (0x20, 0xc0, 0xc0)}
    for run_number in range(1, START_RUNS + 1):
        names = {}
        for key, colour in colours.items():
            names[key] = s.file('%s%d.png' % (key, run_number))
            subprocess.run(['convert', '-size', '300x200', 'xc:#%02x%02x%02x' % colour, names[key]], check=True)
        starts = {key: s.spawn([s.program, names[key]], 'program.log') for key in names}
        s.wait(lambda: any(p.poll() is not None for p in starts.values()), 40,
               'run %d: neither start ended (two programs run)' % run_number)
        handing = next(k for k, p in starts.items() if p.poll() is not None)
        running = 'two' if handing == 'one' else 'one'
        check(starts[handing].returncode == 0, 'run %d: the start that handed over ended with %d' % (
            run_number, starts[handing].returncode))
        check(starts[running].poll() is None, 'run %d: both starts ended' % run_number)
        # The handed-over picture opens after the running one's own and shows.
        s.wait(lambda: screen_has(s, colours[handing], 'run%d' % run_number), 20,
               'run %d: the picture handed over does not show' % run_number)
        s.menu('File', 'Exit')
        ended(starts[running], 'File > Exit (run %d)' % run_number)
        settings = os.path.join(s.home, '.config', 'Varnhold_software', 'Kavro_6_0', 'HKEY_CURRENT_USER.reg')
        text = open(settings, errors='replace').read() if os.path.exists(settings) else ''
        check(names['one'] in text and names['two'] in text, 'run %d: the program did not open both pictures' % run_number)


@journey('blur_then_undo')
def blur_then_undo(s):
    """Filters > Detail / Noise > Gaussian Blur through its dialog, Apply, Ok; Edit > Undo: the
    picture shows exactly as before."""
    picture = make_picture(s.file('picture.png'))
    s.start(picture)
    before = s.screenshot('before')
    s.menu('Filters', 'Detail / Noise', 'Gaussian Blur..')
    s.wait_active('Filters/Effects', 10)
    dialog = s.xdotool('getactivewindow')
    slider, apply_button, ok_button = FILTER_CONTROLS(s, dialog)
    # The intensity starts at nothing: a few steps up.
    s.click(*slider)
    s.click(*slider)
    s.screenshot('dialog')
    s.click(*apply_button)
    time.sleep(3)
    s.screenshot('applied')
    s.click(*ok_button)
    s.wait(lambda: 'Filters/Effects' not in s.active_name(), 10, 'the filter dialog stayed open')
    time.sleep(1.0)
    blurred = s.screenshot('blurred')
    canvas = CANVAS(s)
    check(differing_pixels(before, blurred, canvas), 'the blur changed nothing on the screen')
    s.key('ctrl+z')
    time.sleep(1.5)
    after = s.screenshot('undone')
    check(differing_pixels(before, after, canvas) == 0,
          'after Undo %s pixels differ from before' % differing_pixels(before, after, canvas))



@journey('window_titles')
def window_titles(s):
    """The window system shows each window's own title, with nothing appended: the main window's
    and a dialog's."""
    picture = make_picture(s.file('picture.png'))
    s.start(picture)
    main = s.xdotool('getwindowname', s.window())
    check('\u2014' not in main and not main.endswith('Kavro Glimmerpane 6') or main == 'Kavro Glimmerpane 6',
          'the main window is titled %r' % main)
    s.menu('Filters', 'Detail / Noise', 'Gaussian Blur..')
    s.wait_active('Filters/Effects', 10)
    check(s.active_name() == 'Filters/Effects', 'the filter dialog is titled %r' % s.active_name())
    s.key('Escape')


def run_journey(name, program, out):
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    started = time.time()
    session = None
    failure = None
    try:
        session = Session(program, folder)
        JOURNEYS[name](session)
    except Exception as e:  # noqa: BLE001 - every failure is reported with the journey's artefacts
        failure = e if isinstance(e, JourneyFailed) else JourneyFailed(traceback.format_exc())
        if session:
            try:
                session.screenshot('failed')
            except Exception:  # noqa: BLE001
                pass
    finally:
        if session:
            session.end()
    seconds = time.time() - started
    limit = 60 * max(1, END_RUNS // 2) if name == 'ends_without_crash' else 60
    if name == 'two_starts_at_once':
        limit = 60 * max(1, START_RUNS // 5)
    if failure is None and seconds > limit:
        failure = JourneyFailed('took %.0f s, more than %d' % (seconds, limit))
    if failure is None:
        shutil.rmtree(folder, ignore_errors=True)
        note = ' (marked "%s": passes now, the mark can go)' % EXPECTED_TO_FAIL[name] if name in EXPECTED_TO_FAIL else ''
        print('PASS %s (%.1f s)%s' % (name, seconds, note))
        return 0
    log = os.path.join(folder, 'program.log')
    print('FAIL %s (%.1f s): %s' % (name, seconds, failure))
    if os.path.exists(log):
        with open(log, errors='replace') as f:
            tail = f.read()[-3000:]
        print('--- program output (%s):\n%s' % (log, tail))
    print('artefacts kept in %s' % folder)
    if name in EXPECTED_TO_FAIL:
        print('SKIPPED %s: expected to fail until "%s" is mended' % (name, EXPECTED_TO_FAIL[name]))
        return SKIPPED
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--only', nargs='*')
    parser.add_argument('--list', action='store_true')
    a = parser.parse_args()
    if a.list:
        print('\n'.join(JOURNEYS))
        return 0
    global MENU
    MENU = MenuTable(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'mainwindow',
                                  'FormMain_MenuTable.cpp'))
    program = os.path.abspath(a.program)
    results = [run_journey(n, program, os.path.abspath(a.out)) for n in (a.only or JOURNEYS)]
    if any(r == 1 for r in results):
        return 1
    return SKIPPED if results and all(r == SKIPPED for r in results) else 0


if __name__ == '__main__':
    sys.exit(main())
