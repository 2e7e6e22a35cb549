#!/usr/bin/env python3
"""Journeys of the questions the editor asks at its start and its end: the real program on a
virtual screen with a window manager (the machinery of journeys.py), a question clicked where it
shows, and the process judged by whether it goes on or ends.

    answer_journeys.py --program build/mainwindow/kavro --out build/journeys [--only NAME ...]"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys as J  # noqa: E402

MINE = []


def journey(name):
    MINE.append(name)
    return J.journey(name)


def question(s, caption, before=()):
    """The window of the program's question with this caption, once it shows and is active."""
    def shown():
        for w in s.xdotool('search', '--onlyvisible', '--name', '^%s$' % caption).split():
            if w not in before:
                return w
        return None
    return s.wait(shown, 10, 'no question "%s" came up' % caption)


def click_button(s, window, from_right, from_bottom):
    time.sleep(0.8)
    s.screenshot('question')
    s.click(*J.dialog_button(s, window, from_right, from_bottom))


def STATUS_BAR(s):
    x, y, w, h = s.geometry(s.window())
    return x + w // 2, y + h - 8


# The message boxes' buttons, from the box's bottom-right corner: the last one, then the one
# before it.
LAST_BUTTON = (56, 24)
BUTTON_BEFORE_LAST = (146, 24)


@journey('kept_work_question_above_filter_window')
def kept_work_question_above_filter_window(s):
    """A changed picture, SIGTERM; the next start with Filters > Gaussian Blur opened as soon as
    the window shows: the question about the kept work is answered by a click on its No, and
    the program goes on (the filter window then closes with Escape)."""
    picture = J.make_picture(s.file('picture.png'))
    main = s.start(picture)
    s.menu('Process', 'Negative')
    s.wait(lambda: J.screen_has(s, (0x2f, 0xdf, 0xdf), 'changed'), 10, 'the picture did not change')
    main.send_signal(signal.SIGTERM)
    main.wait(15)
    main = s.start(wait_window=False)
    s.wait(lambda: s.window(), 40, 'the main window did not appear')
    # As fast as a user who knows the menu: the filter window before the question, if it can.
    try:
        s.menu('Filters', 'Detail / Noise', 'Gaussian Blur..')
    except J.JourneyFailed:
        pass
    ask = question(s, 'Confirmation')
    click_button(s, ask, *LAST_BUTTON)
    s.wait(lambda: not s.xdotool('search', '--onlyvisible', '--name', '^Confirmation$'), 5,
           'the question did not take the click on its No')
    J.check(main.poll() is None, 'the editor ended')


@journey('exit_question_above_about_window')
def exit_question_above_about_window(s):
    """Help > About.., a changed picture, File > Exit: the question about the unsaved picture
    takes a click on its Yes and the process ends; with nothing unsaved, About then Exit ends
    the process too."""
    picture = J.make_picture(s.file('picture.png'))
    main = s.start(picture)
    s.menu('Help', 'About..')
    time.sleep(1)
    # Back to the main window (its status bar), the About window still open.
    s.click(*STATUS_BAR(s))
    s.menu('Process', 'Negative')
    s.menu('File', 'Exit')
    ask = question(s, 'Confirmation')
    click_button(s, ask, *BUTTON_BEFORE_LAST)
    s.wait(lambda: main.poll() is not None, 10, 'the editor did not end after Yes to its question')
    main = s.start(picture)
    s.menu('Help', 'About..')
    time.sleep(1)
    s.click(*STATUS_BAR(s))
    s.menu('File', 'Exit')
    s.wait(lambda: main.poll() is not None, 10, 'the editor did not end on File > Exit with the About window open')


def main():
    if '--list' in sys.argv:
        print('\n'.join(MINE))
        return 0
    if '--only' not in sys.argv:
        sys.argv += ['--only'] + MINE
    return J.main()


if __name__ == '__main__':
    sys.exit(main())
