#!/usr/bin/python3
"""A VTE terminal (the engine of GNOME Terminal) for the end-to-end tests.

Usage: vte_host.py SOCKET ROWS COLUMNS DIRECTORY PROGRAM [ARG...]

Runs PROGRAM in a Vte.Terminal of ROWS x COLUMNS in a window of its own,
in the GTK main loop of this process (under the X server that DISPLAY
names), and takes requests on the Unix socket SOCKET, one line each, the
next once the last is answered:

  type HEX             types the UTF-8 text HEX stands for, a key each
  key NAME             presses a key: Return, Escape, Down, Up, ctrl+z
  resize ROWS COLUMNS  makes the terminal that size
  screen               the screen: "ROWS COLUMNS", then each row's text
                       (COLUMNS characters), then each row's cells as
                       "FG,BG,BOLD" apart by blanks
  scrollback           the lines above the screen, oldest first

Each answer ends with a line ".", or is one line "! WHY". Keys are key
events given to the terminal's widget, so VTE turns them into bytes as it
does for a keyboard. The text comes from get_text_range; colours and bold
from the terminal's HTML copy, with the palette set to known values so that
each colour names its index (-1 for the terminal's own). VTE's copy leaves
out the cells cleared at the end of a row and not written since: their
colours are -2 (not told).
"""

import html.parser
import os
import socket
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Vte  # noqa: E402

# xterm's colours 0-15, and the terminal's own apart from all of them.
PALETTE = [
    "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
    "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff",
]
FOREGROUND, BACKGROUND = "#112233", "#445566"
NOT_TOLD = -2

KEYS = {
    "Return": (Gdk.KEY_Return, 0),
    "Escape": (Gdk.KEY_Escape, 0),
    "Down": (Gdk.KEY_Down, 0),
    "Up": (Gdk.KEY_Up, 0),
    "ctrl+z": (Gdk.KEY_z, Gdk.ModifierType.CONTROL_MASK),
}


def rgba(text):
    colour = Gdk.RGBA()
    colour.parse(text)
    return colour


def colour_index(text):
    """The palette index of "#RRGGBB"; -1 for the terminal's own."""
    text = text.lower()
    if text in (FOREGROUND, BACKGROUND):
        return -1
    return PALETTE.index(text) if text in PALETTE else 256


class HtmlCells(html.parser.HTMLParser):
    """The characters of VTE's HTML copy, each with its (fg, bg, bold)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = []
        self.pens = [(-1, -1, False)]

    def handle_starttag(self, tag, attrs):
        fg, bg, bold = self.pens[-1]
        if tag == "b":
            bold = True
        for name, value in attrs:
            if name == "style":
                for part in value.split(";"):
                    key, _, colour = part.partition(":")
                    if key.strip() == "color":
                        fg = colour_index(colour.strip())
                    elif key.strip() == "background-color":
                        bg = colour_index(colour.strip())
        self.pens.append((fg, bg, bold))

    def handle_endtag(self, tag):
        if len(self.pens) > 1:
            self.pens.pop()

    def handle_data(self, data):
        self.cells += [(character, self.pens[-1]) for character in data]


class Host:
    def __init__(self, path, rows, columns, directory, argv):
        self.window = Gtk.Window()
        self.terminal = Vte.Terminal()
        self.terminal.set_scrollback_lines(1000)
        self.terminal.set_colors(rgba(FOREGROUND), rgba(BACKGROUND), [rgba(c) for c in PALETTE])
        self.terminal.set_size(columns, rows)
        self.window.add(self.terminal)
        self.window.connect("delete-event", lambda *_: Gtk.main_quit())
        self.terminal.connect("child-exited", lambda *_: Gtk.main_quit())
        self.window.show_all()
        self.terminal.grab_focus()
        self.path = path
        self.terminal.spawn_async(Vte.PtyFlags.DEFAULT, directory, argv, None, GLib.SpawnFlags.DEFAULT,
                                  None, None, -1, None, self.spawned)

    def spawned(self, terminal, pid, error, *_):
        if error is not None:
            print("vte_host: cannot run the program:", error, file=sys.stderr)
            Gtk.main_quit()
            return
        # Requests are taken once the program runs and the widget can take keys.
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path + ".new")
        self.listener.listen(1)
        os.rename(self.path + ".new", self.path)
        GLib.io_add_watch(self.listener.fileno(), GLib.IO_IN, self.accept)

    def accept(self, *_):
        connection, _ = self.listener.accept()
        reader = connection.makefile("rb")
        GLib.io_add_watch(connection.fileno(), GLib.IO_IN | GLib.IO_HUP,
                          lambda *_: self.request(connection, reader))
        return True

    def request(self, connection, reader):
        line = reader.readline()
        if not line:
            connection.close()
            return False
        words = line.decode().split()
        try:
            answer = self.answer(words)
        except Exception as error:  # the test reads why
            answer = ["! %s: %s" % (" ".join(words[:1]), error)]
        else:
            answer.append(".")
        connection.sendall(("\n".join(answer) + "\n").encode())
        return True

    def answer(self, words):
        if words[0] == "type":
            for character in bytes.fromhex(words[1] if len(words) > 1 else "").decode():
                self.press(Gdk.unicode_to_keyval(ord(character)), 0)
            return []
        if words[0] == "key":
            self.press(*KEYS[words[1]])
            return []
        if words[0] == "resize":
            # The window is made the size the terminal asks for, as a window
            # manager would; without it the terminal keeps its window's size.
            self.terminal.set_size(int(words[2]), int(words[1]))
            natural = self.window.get_preferred_size()[1]
            self.window.resize(natural.width, natural.height)
            return []
        if words[0] == "screen":
            return self.screen()
        if words[0] == "scrollback":
            return self.scrollback()
        raise ValueError("no such request")

    def press(self, keyval, state):
        display = Gdk.Display.get_default()
        keys = Gdk.Keymap.get_for_display(display).get_entries_for_keyval(keyval)[1] or []
        for kind in (Gdk.EventType.KEY_PRESS, Gdk.EventType.KEY_RELEASE):
            event = Gdk.Event.new(kind)
            event.key.window = self.terminal.get_window()
            event.key.send_event = True
            event.key.time = Gtk.get_current_event_time()
            event.key.state = state
            event.key.keyval = keyval
            if keys:
                event.key.hardware_keycode = keys[0].keycode
                event.key.group = keys[0].group
            event.set_device(display.get_default_seat().get_keyboard())
            self.terminal.event(event)

    def first_row(self):
        return int(self.terminal.get_vadjustment().get_lower())

    def screen_top(self):
        adjustment = self.terminal.get_vadjustment()
        return int(adjustment.get_upper() - adjustment.get_page_size())

    def settle(self):
        """Lets a change of size run its course: the rows and the scrolled
        page agree only once the terminal has taken its new size."""
        deadline = GLib.get_monotonic_time() + 2000000
        adjustment = self.terminal.get_vadjustment()
        while int(adjustment.get_page_size()) != self.terminal.get_row_count():
            if GLib.get_monotonic_time() > deadline:
                raise RuntimeError("VTE does not take its new size")
            Gtk.main_iteration_do(False)

    def text_from(self, first):
        """The text from row `first` to the screen's end, and where each of
        its characters is: (row, column), None for a line's end."""
        last = self.screen_top() + self.terminal.get_row_count() - 1
        text, attributes = self.terminal.get_text_range(first, 0, last, self.terminal.get_column_count(), None)
        text, attributes = text or "", attributes or []
        # VTE tells the place of each byte of the text's UTF-8.
        places, at = [], 0
        for character in text:
            if at >= len(attributes):
                raise RuntimeError("VTE told no place of some characters")
            places.append(None if character == "\n" else (attributes[at].row, attributes[at].column))
            at += len(character.encode())
        return text, places

    def rows_of(self, first, count):
        """Rows `first` on, `count` of them, as text padded with blanks."""
        columns = self.terminal.get_column_count()
        rows = [[" "] * columns for _ in range(count)]
        text, places = self.text_from(first)
        for character, place in zip(text, places):
            if place is not None and first <= place[0] < first + count and place[1] < columns:
                rows[place[0] - first][place[1]] = character
        return ["".join(row) for row in rows]

    def screen(self):
        self.settle()
        rows, columns = self.terminal.get_row_count(), self.terminal.get_column_count()
        top = self.screen_top()
        # The HTML copy, as a user's Select All and Copy as HTML make it, to
        # the last line written: its characters are those of get_text_range
        # from the row it begins at, in the same order.
        self.terminal.select_all()
        self.terminal.copy_clipboard_format(Vte.Format.HTML)
        self.terminal.unselect_all()
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        data = clipboard.wait_for_contents(Gdk.Atom.intern("text/html", False))
        if data is None:
            raise RuntimeError("VTE gave no HTML")
        raw = data.get_data()
        markup = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode()
        copy = HtmlCells()
        copy.feed(markup)
        copy.close()
        # The copy's selection ends at the start of the row after; it begins
        # at the screen's top or at a line of the scrollback.
        copied = "".join(character for character, _ in copy.cells).rstrip("\n")
        for start in [top] + list(range(self.first_row(), top)):
            text, places = self.text_from(start)
            if text.startswith(copied):
                break
        else:
            text, _ = self.text_from(top)
            at = next((i for i, (c, t) in enumerate(zip(copied, text)) if c != t), min(len(copied), len(text)))
            raise RuntimeError("VTE's HTML copy is not its text from character %d: %r, not %r"
                               % (at, copied[at:at + 30], text[at:at + 30]))
        screen = [[" "] * columns for _ in range(rows)]
        pens = [[(NOT_TOLD, NOT_TOLD, False)] * columns for _ in range(rows)]
        for index, (character, place) in enumerate(zip(text, places)):
            if place is None or not top <= place[0] < top + rows or place[1] >= columns:
                continue
            screen[place[0] - top][place[1]] = character
            if index < len(copy.cells):
                pens[place[0] - top][place[1]] = copy.cells[index][1]
        answer = ["%d %d" % (rows, columns)]
        answer += ["".join(row) for row in screen]
        answer += [" ".join("%d,%d,%d" % (fg, bg, bold) for fg, bg, bold in row) for row in pens]
        return answer

    def scrollback(self):
        self.settle()
        first, top = self.first_row(), self.screen_top()
        return [row.rstrip() for row in self.rows_of(first, top - first)]


def main():
    # Python made the C locale's LC_CTYPE C.UTF-8 for itself (and said so in
    # the environment) unless told not to; the program gets the locale the
    # test gave.
    os.environ.pop("PYTHONCOERCECLOCALE", None)
    if len(sys.argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    path, rows, columns, directory = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    Host(path, rows, columns, directory, sys.argv[5:])
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
