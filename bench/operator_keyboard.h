// The operator's keyboard a benchmarked door is given as its standard
// input. By default there is none (/dev/null: the door sees its keyboard
// end at once, as when a board starts its doors detached);
// TORNELLE_BENCH_KEYBOARD=silent gives it a pipe nobody writes to, a
// keyboard that is there and never typed on, which the door keeps looking at.
#ifndef TORNELLE_BENCH_OPERATOR_KEYBOARD_H_
#define TORNELLE_BENCH_OPERATOR_KEYBOARD_H_

namespace tornelle::bench {

class OperatorKeyboard {
 public:
  OperatorKeyboard();
  /// Closes what is still open; the door's keyboard ends when it goes.
  ~OperatorKeyboard();
  OperatorKeyboard(const OperatorKeyboard&) = delete;
  OperatorKeyboard& operator=(const OperatorKeyboard&) = delete;

  /// The descriptor to give the door as its standard input; -1: /dev/null.
  int door_side() const { return door_side_; }
  /// Once the door is started: only the door holds its side now.
  void DoorStarted();
  /// "none" or "silent", for the documents.
  static const char* Kind();

 private:
  int door_side_ = -1;
  int our_side_ = -1;
};

}  // namespace tornelle::bench

#endif  // TORNELLE_BENCH_OPERATOR_KEYBOARD_H_
