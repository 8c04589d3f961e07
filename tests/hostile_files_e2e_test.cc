// The real `tornelle` program against files that work against it: a node
// and a log directory on small file systems filled to within a few bytes,
// every file at the edge of the file-size limit (ulimit -f), a FIFO, a
// directory or /dev/zero in place of each file, a drop file with a 3 GiB
// tail, and the door run by an unprivileged user in the board's group. Each
// run must end as planned, leave every line and record it writes whole or
// absent, keep a validated caller's upgrade wherever the record itself
// fits, and keep the drop file's owner, group and mode.
//
// Mounting and adding users need root; those tests skip without it.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "end_to_end_fixture_test.h"

namespace tornelle {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kLocalKeys[] = "1\rN\r\rsecret\r";
// Enough for a whole run; far too little for a file read whole.
constexpr rlim_t kDoorMemory = rlim_t{256} << 20;

const std::string kValidatedCall = std::string(kCallerAsksForCallBack) +
                                   "dial 555-1234 connect 2400 after 1s\n"
                                   "script call-back\n"
                                   "  expect \"Please enter your password carefully: \"\n"
                                   "  send \"secret\\r\"\n"
                                   "end\n";
const std::string kVoiceCall =
    std::string(kCallerAsksForCallBack) + "dial 555-1234 voice after 0.5s\n";

bool IsRoot() { return geteuid() == 0; }

// A command of the system, run to its end; its exit status.
int Command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// useradd and groupadd refuse while another holds /etc/passwd's lock, as a
// test running beside this one may.
int Retried(const std::vector<std::string>& argv) {
  int status = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    status = Command(argv);
    if (status != 10 && status != 1) {  // could not lock the files
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return status;
}

// A tmpfs of `kilobytes` mounted at `path` for the test's length.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, int kilobytes) : path_(path) {
    mkdir(path.c_str(), 0755);
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    mounted_ =
        mount("tornelle-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
    rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }

  // Takes every free block with a file of its own.
  void Fill() const {
    std::ofstream filler(path_ + "/filler", std::ios::binary);
    const std::string block(4096, '#');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// `lines` repeated until the text is `size` bytes long, whole lines only.
std::string LinesOf(const std::string& first, const std::string& line, size_t size) {
  std::string text = first;
  while (text.size() + line.size() <= size) {
    text += line;
  }
  text.append(size - text.size(), ' ');
  text.replace(text.size() - 2, 2, "\r\n");
  return text;
}

// Where the files meet the wall.
enum class Wall { kFullDisk, kFileSizeLimit };
// The call, and which of the validation's writes find room before the wall.
enum class Call {
  kVoice,                 // nothing has room: not the bad-number line, not the log lines
  kValidatedNoRoom,       // no room for the number's record
  kValidatedNoRoomToLog,  // room for the record, none for the VALIDATED line
  kValidatedRoomForBoth,  // room for the record and the line; none for a copy of the drop file
};
void PrintTo(Wall wall, std::ostream* out) {
  *out << (wall == Wall::kFullDisk ? "full disk" : "file-size limit");
}
const char* CallName(Call call) {
  constexpr const char* kNames[] = {"Voice", "ValidatedNoRoomForTheRecord",
                                    "ValidatedNoRoomForTheLine", "ValidatedRoomForRecordAndLine"};
  return kNames[static_cast<int>(call)];
}
void PrintTo(Call call, std::ostream* out) { *out << CallName(call); }

class NoRoomTest : public EndToEndTest,
                   public ::testing::WithParamInterface<std::tuple<Wall, Call>> {};

// The log, the duplicate-number file and the bad-number list each end a
// few bytes short of the wall, or with room for one more line or record:
// a line or a record that does not fit whole is not written at all. The
// record and the upgrade (in place where no copy of the drop file fits)
// go together: where the record finds no room, the run ends with exit
// code 1 and every file is as it was. A VALIDATED line with no room is
// left out with a notice, and the validation stands.
TEST_P(NoRoomTest, EveryWriteIsWholeOrAbsentAndNoUpgradeWithoutItsRecord) {
  const auto [wall, call] = GetParam();
  constexpr size_t kEdge = 65536;  // the file-size limit; one page of a small disk
  constexpr size_t kRoomForOne = 150;
  std::string node = ".", logs = ".";
  DoorProcess process;
  std::unique_ptr<SmallDisk> node_disk, log_disk;
  size_t edge = kEdge;
  if (wall == Wall::kFullDisk) {
    if (!IsRoot()) {
      GTEST_SKIP() << "mounting a small file system needs root";
    }
    node = "node", logs = "logs";
    node_disk = std::make_unique<SmallDisk>(Path(node), 64);
    log_disk = std::make_unique<SmallDisk>(Path(logs), 64);
    ASSERT_TRUE(node_disk->mounted() && log_disk->mounted()) << std::strerror(errno);
    edge = 4096;  // what is left of the last page of each file
  } else {
    process.file_size_limit = kEdge;
  }
  const bool room_to_record =
      call == Call::kValidatedNoRoomToLog || call == Call::kValidatedRoomForBoth;
  const bool room_to_log = call == Call::kValidatedRoomForBoth;
  const std::string drop = node + "/EXITINFO.BBS";
  std::string image = SampleCaller().Image();
  if (wall == Wall::kFileSizeLimit) {
    image += std::string(kEdge, 't');  // no copy of it fits under the limit
  }
  const std::string log = LinesOf("\r\n     %%% an earlier log %%%\r\n\r\n",
                                  "  12-19 10:00 *TN* - NO CONNECT    - Some One\r\n",
                                  edge - 10 - (room_to_log ? kRoomForOne : 0));
  const std::string dupes = [&] {
    std::string records;
    while (records.size() + 60 <= edge - 16 - (room_to_record ? kRoomForOne : 0)) {
      records += DuplicateRecord("555-0000", "12-19-26");
    }
    return records;
  }();
  const std::string bad = LinesOf(kBadListHeader, "976-\r\n", edge - 5);
  WriteFile(drop, image);
  WriteFile(logs + "/tn.log", log);
  WriteFile(node + "/users.dup", dupes);
  WriteFile(node + "/bad.lst", bad);
  if (node_disk) {
    node_disk->Fill();
    log_disk->Fill();
  }

  StartSim(call == Call::kVoice ? kVoiceCall : kValidatedCall);
  const int code = RunDoor("EXITINFOPATH " + drop + "\r\nLOGPATH " + logs + "/tn.log\r\nUSERDIR " +
                               node + "/users.dup\r\nBADNUMBER " + node + "/bad.lst\r\n",
                           "", process);

  EXPECT_EQ(ReadFile(node + "/bad.lst"), bad);
  const std::string shown = ReadFile("door.out");
  const std::string after = ReadFile(drop);
  ASSERT_EQ(after.size(), image.size());
  if (room_to_record) {
    EXPECT_EQ(code, 0);
    ExitInfoRecord expected = SampleCaller();
    expected.SetSecurityLevel(50);
    expected.SetTimeLimit(90);
    expected.SetFlags(0, 0xFF);
    EXPECT_EQ(after, expected.Image() + image.substr(ExitInfoRecord::kSize));
    EXPECT_THAT(shown, HasSubstr("EXITINFO.BBS rewritten in place, since the copy could not be "
                                 "written: "));
    EXPECT_EQ(ReadFile(node + "/users.dup"), dupes + DuplicateRecord("5555551234", Today()));
    const std::string logged = ReadFile(logs + "/tn.log");
    if (room_to_log) {
      ASSERT_TRUE(logged.starts_with(log));
      EXPECT_THAT(logged.substr(log.size()),
                  HasSubstr(" - VALIDATED     - John Smith at 5551234\r\n"));
    } else {
      EXPECT_EQ(logged, log);
      EXPECT_THAT(shown, HasSubstr("Log line not written: "));
    }
    return;
  }
  EXPECT_EQ(after, image);
  EXPECT_EQ(ReadFile(node + "/users.dup"), dupes);
  EXPECT_EQ(ReadFile(logs + "/tn.log"), log);
  EXPECT_THAT(shown, HasSubstr("Log line not written: "));
  if (call == Call::kVoice) {
    EXPECT_EQ(code, 10);
    EXPECT_THAT(shown, HasSubstr("Bad number list not written: "));
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_THAT(shown, HasSubstr("Could not open " + node + "/users.dup - aborting run."));
    EXPECT_THAT(shown, Not(HasSubstr("Updating EXITINFO.BBS...")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walls, NoRoomTest,
    ::testing::Combine(::testing::Values(Wall::kFullDisk, Wall::kFileSizeLimit),
                       ::testing::Values(Call::kVoice, Call::kValidatedNoRoom,
                                         Call::kValidatedNoRoomToLog, Call::kValidatedRoomForBoth)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == Wall::kFullDisk ? "FullDisk"
                                                                    : "FileSizeLimit") +
             CallName(std::get<1>(info.param));
    });

// What stands where a file should be.
enum class Impostor { kFifo, kDirectory, kZeroDevice };
const char* ImpostorName(Impostor impostor) {
  return impostor == Impostor::kFifo        ? "Fifo"
         : impostor == Impostor::kDirectory ? "Directory"
                                            : "DevZero";
}
void PrintTo(Impostor impostor, std::ostream* out) { *out << ImpostorName(impostor); }

class NotAFileTest : public EndToEndTest,
                     public ::testing::WithParamInterface<std::tuple<std::string, Impostor>> {
 protected:
  // Gone before the fixture would read what the run left.
  void TearDown() override {
    if (!put_.empty()) {
      unlink(put_.c_str());
      rmdir(put_.c_str());
    }
    EndToEndTest::TearDown();
  }

  void Put(const std::string& name, Impostor impostor) {
    const std::string path = Path(name);
    put_ = path;
    unlink(path.c_str());
    switch (impostor) {
      case Impostor::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
      case Impostor::kDirectory:
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
      case Impostor::kZeroDevice:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    }
  }

  std::string put_;
};

// The run ends with the open-failure ending, at once: nothing waits for a
// FIFO's writer, nothing reads a device without end (the door's memory is
// limited, so a file read whole would end it as out of memory instead),
// and the drop file keeps its record. The caller asks for a long-distance
// call-back, which is refused with its goodbye file.
TEST_P(NotAFileTest, EndsWithCodeOneAsACouldNotOpen) {
  const auto& [name, impostor] = GetParam();
  const std::string record = SampleCaller(0).Image();
  WriteFile("EXITINFO.BBS", record);
  DoorProcess process;
  process.address_space_limit = kDoorMemory;
  std::string shown_name = name;
  if (name == "tn.cfg") {
    // The fixture writes tn.cfg; the run is given another configuration.
    process.args = {"node.cfg"};
    shown_name = "node.cfg";
    Put("node.cfg", impostor);
  } else {
    Put(name, impostor);
  }
  if (name == "EXITINFO.BBS") {
    shown_name = "exitinfo.bbs";  // as the configuration names it
  }
  EXPECT_EQ(RunDoor("LONGDISTANCE NOLDCALL\r\n", "1\rY\r", process), 1);
  const std::string shown = ReadFile("door.out");
  EXPECT_THAT(shown, HasSubstr("Could not open " + shown_name + " - aborting run."));
  EXPECT_THAT(shown, Not(HasSubstr("Out of memory")));
  if (name != "EXITINFO.BBS") {
    EXPECT_EQ(ReadFile("EXITINFO.BBS"), record);
  }
}

INSTANTIATE_TEST_SUITE_P(EachFile, NotAFileTest,
                         ::testing::Combine(::testing::Values("tn.cfg", "EXITINFO.BBS", "tn.log",
                                                              "users.dup", "bad.lst", "ld.txt"),
                                            ::testing::Values(Impostor::kFifo, Impostor::kDirectory,
                                                              Impostor::kZeroDevice)),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::get<0>(info.param)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) {
                               name += c;
                             }
                           }
                           return name + ImpostorName(std::get<1>(info.param));
                         });

// A file-size limit below one record: the drop file cannot be written in
// place whole, so not a byte of it is written, and the validation is taken
// back; the board finds the drop file as it was. The door sets SIGXFSZ
// aside itself, so that the limit fails a write instead of ending the door.
TEST_F(EndToEndTest, AFileSizeLimitBelowOneRecordLeavesTheDropFileAsItWas) {
  const std::string image = SampleCaller().Image() + "board's own tail";
  WriteFile("EXITINFO.BBS", image);
  StartSim(kValidatedCall);
  DoorProcess process;
  process.file_size_limit = 400;
  EXPECT_EQ(RunDoor("", "", process), 1);
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), image);
  EXPECT_EQ(ReadFile("users.dup"), "");
  // The door's own output is a file under the same limit: the log tells.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"! *TN* - ABORTED       - John Smith at 5551234",
                                                  "  *TN* - ERR : exitinfo.bbs"}));
}

// A drop file whose tail runs to 3 GiB, almost all of it a hole: the
// record is read and rewritten, the tail kept to its last byte, in memory
// that stays small and without filling the hole.
TEST_F(EndToEndTest, ADropFileWithAThreeGigabyteTailIsUpgradedAndKeepsItsTail) {
  const uint64_t size = uint64_t{3} << 30;
  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  {
    std::fstream out(Path("EXITINFO.BBS"), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - 8));
    out << "the end.";
  }
  struct stat before;
  ASSERT_EQ(stat(Path("EXITINFO.BBS").c_str(), &before), 0);
  DoorProcess process;
  process.address_space_limit = kDoorMemory;
  EXPECT_EQ(RunDoor("", kLocalKeys, process), 0);
  struct stat after;
  ASSERT_EQ(stat(Path("EXITINFO.BBS").c_str(), &after), 0);
  EXPECT_EQ(static_cast<uint64_t>(after.st_size), size);
  EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "the hole was written out";
  std::ifstream in(Path("EXITINFO.BBS"), std::ios::binary);
  std::string head(ExitInfoRecord::kSize, '\0'), end(8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  in.seekg(static_cast<std::streamoff>(size - 8));
  in.read(end.data(), 8);
  ExitInfoRecord record;
  record.Load(head);
  EXPECT_EQ(record.SecurityLevel(), 50);
  EXPECT_EQ(end, "the end.");
  EXPECT_THAT(ReadFile("door.out"), HasSubstr("exitinfo.bbs replaced by a complete copy."));
}

// The board's user owns the node's files; the door runs as a user of its
// own who is in the board's group. With the node directory writable by
// the group and without, the drop file keeps owner, group and mode, and
// the caller keeps the upgrade; where the directory cannot be written,
// --check says so beforehand.
class DoorUserTest : public EndToEndTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (!IsRoot()) {
      GTEST_SKIP() << "adding users and giving files to them needs root";
    }
    const std::string tag = std::to_string(getpid() % 100000);
    group_ = "tnbbsg" + tag, board_ = "tnbbs" + tag, door_ = "tndoor" + tag;
    ASSERT_EQ(Retried({"groupadd", group_}), 0);
    ASSERT_EQ(Retried({"useradd", "-M", "-N", "-g", group_, "-s", "/usr/sbin/nologin", board_}), 0);
    ASSERT_EQ(Retried({"useradd", "-M", "-U", "-G", group_, "-s", "/usr/sbin/nologin", door_}), 0);
  }
  void TearDown() override {
    if (!door_.empty()) {
      Retried({"userdel", door_});
      Retried({"groupdel", door_});  // its own group, where userdel left it
      Retried({"userdel", board_});
      Retried({"groupdel", group_});
    }
    EndToEndTest::TearDown();
  }

  std::string group_, board_, door_;
};

TEST_P(DoorUserTest, TheDropFileKeepsItsOwnerGroupAndMode) {
  const bool directory_writable = GetParam();
  // getpwnam and getgrnam hand out the same storage each time.
  const passwd* entry = getpwnam(board_.c_str());
  ASSERT_TRUE(entry);
  const uid_t board_uid = entry->pw_uid;
  const group* shared = getgrnam(group_.c_str());
  ASSERT_TRUE(shared);
  const gid_t shared_gid = shared->gr_gid;
  entry = getpwnam(door_.c_str());
  ASSERT_TRUE(entry);
  DoorProcess as_door;
  as_door.uid = entry->pw_uid;
  as_door.gid = entry->pw_gid;
  as_door.groups = {entry->pw_gid, shared_gid};
  ASSERT_NE(as_door.uid, board_uid);

  WriteFile("EXITINFO.BBS", SampleCaller(0).Image());
  WriteFile("bad.lst", kBadListHeader);
  WriteFile("users.dup", "");
  WriteFile("tn.log", "");
  for (const char* name : {"EXITINFO.BBS", "bad.lst", "users.dup", "tn.log"}) {
    ASSERT_EQ(chown(Path(name).c_str(), board_uid, shared_gid), 0);
    ASSERT_EQ(chmod(Path(name).c_str(), 0664), 0);
  }
  const std::string node = Path("");
  if (directory_writable) {
    ASSERT_EQ(chown(node.c_str(), board_uid, shared_gid), 0);
    ASSERT_EQ(chmod(node.c_str(), 02775), 0);
  } else {
    ASSERT_EQ(chmod(node.c_str(), 0755), 0);  // the test's own, root's
    DoorProcess check = as_door;
    check.args = {"--check"};
    EXPECT_EQ(RunDoor("", "", check), 1);
    EXPECT_THAT(ReadFile("door.out"),
                HasSubstr("tn.cfg: EXITINFOPATH \"exitinfo.bbs\": its directory \".\" cannot be "
                          "written by this user"));
  }

  EXPECT_EQ(RunDoor("", kLocalKeys, as_door), 0);
  struct stat st;
  ASSERT_EQ(stat(Path("EXITINFO.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, board_uid);
  EXPECT_EQ(st.st_gid, shared_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  ExitInfoRecord record;
  record.Load(ReadFile("EXITINFO.BBS"));
  EXPECT_EQ(record.SecurityLevel(), 50);
  EXPECT_THAT(ReadFile("door.out"),
              HasSubstr(directory_writable
                            ? "exitinfo.bbs rewritten in place, since a copy cannot keep its "
                              "owner and group"
                            : "exitinfo.bbs rewritten in place, since no copy can be made in "));
  EXPECT_THAT(ReadFile("tn.log"), HasSubstr(" - VALIDATED     - John Smith"));
}

INSTANTIATE_TEST_SUITE_P(NodeDirectory, DoorUserTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? "WritableByTheGroup" : "NotWritable";
});

}  // namespace
}  // namespace tornelle
