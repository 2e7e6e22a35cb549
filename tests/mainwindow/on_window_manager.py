#!/usr/bin/env python3
"""Runs a command on a virtual screen of its own (Xvfb at the given size) with a window manager
(openbox), as a desktop shows the program's windows; ends both afterwards.

    on_window_manager.py 1280x800 command [arguments...]"""
import os
import signal
import subprocess
import sys
import time


def main():
    size, command = sys.argv[1], sys.argv[2:]
    read, write = os.pipe()
    # -noreset: without it the server starts over whenever its last client leaves (xprop below, before
    # the window manager is in), and a client connecting meanwhile is refused.
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', size + 'x24', '-nolisten', 'tcp',
                             '-noreset'],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write)
    with os.fdopen(read, 'rb') as f:
        number = f.readline().strip().decode()
    if not number:
        print('Xvfb did not start')
        return 1
    env = {k: v for k, v in os.environ.items() if k not in ('WAYLAND_DISPLAY', 'SESSION_MANAGER')}
    env.update(DISPLAY=':' + number, QT_QPA_PLATFORM='xcb')
    wm = subprocess.Popen(['openbox', '--sm-disable'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    try:
        end = time.time() + 10
        while time.time() < end:
            check = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=env, capture_output=True,
                                   text=True)
            if 'window id' in check.stdout:
                break
            time.sleep(0.1)
        else:
            print('the window manager did not start')
            return 1
        return subprocess.run(command, env=env).returncode
    finally:
        for p in (wm, xvfb):
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass


if __name__ == '__main__':
    sys.exit(main())
