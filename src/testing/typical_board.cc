/*
 * Reads the caller's drop file from the source tree and writes the whole board, that drop file
 * included, into a temporary directory.
 */
#include "testing/typical_board.h"

#include <fstream>
#include <sstream>

namespace tornelle {

std::string TypicalCallerDropFile() {
  // Binary mode keeps the record's bytes free of line-end translation.
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/exitinfo_record.bin",
                   std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void WriteTypicalBoard(TempDir& dir) {
  dir.Write("exitinfo.bbs", TypicalCallerDropFile());
  dir.Write("tn.cfg", kTypicalBoardConfig);
  dir.Write("valid.txt", "You are validated.\r\nEnjoy the board!\r\n");
  dir.Write("invalid.txt", "Sorry, that was not right.\r\n");
  dir.Write("ld.txt", "No long distance call-backs tonight.\r\n");
}

}  // namespace tornelle
