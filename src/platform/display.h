// What the operator sees: the screen model drawn on the terminal, or, with
// no terminal, the plain stream of local output on stdout.
#ifndef TORNELLE_PLATFORM_DISPLAY_H_
#define TORNELLE_PLATFORM_DISPLAY_H_

#include <string_view>

namespace tornelle {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  /// True when a terminal shows the screen model.
  virtual bool IsTerminal() const = 0;
  /// Local output as a byte stream in code page 437. Without a terminal it
  /// goes to stdout as UTF-8; a terminal display ignores it and draws the
  /// screen model instead, except while suspended, when it is written to
  /// the terminal as it is.
  virtual void Stream(std::string_view bytes) = 0;
  /// Local output from outside the door (what the caller typed, the
  /// modem's replies): like Stream, but every control code shows as its
  /// glyph, as in a screen cell, and never acts on whoever reads it.
  virtual void StreamGlyphs(std::string_view bytes) = 0;
  /// Brings the terminal up to date with the screen's visible page. Cheap
  /// when nothing changed; draws at most every few milliseconds (about 20),
  /// so a change made just after a draw waits for a later Present or for
  /// PresentNow. Call it as often as you like, e.g. after every character.
  virtual void Present(const Screen& screen) = 0;
  /// Draws whatever Present put off, at once. Call it before blocking (a
  /// waiting pass, a timed pause, the end of the run), so the operator never
  /// looks at a stale screen.
  virtual void PresentNow(const Screen& screen) { Present(screen); }
  /// Hands the terminal to a child process (the command interpreter).
  virtual void Suspend() = 0;
  /// Takes the terminal back and redraws everything.
  virtual void Resume() = 0;
  /// The run is over: the operator can still read the text of `screen`'s
  /// visible page once the display has closed and the terminal is back as
  /// it was. A stream, which has shown everything as it came, does nothing.
  virtual void Leave(const Screen& screen) { (void)screen; }
};

}  // namespace tornelle

#endif  // TORNELLE_PLATFORM_DISPLAY_H_
