// Writes a small demo BBS into a folder: USERS.BBS with made-up users (a few
// deleted and hidden), the door configuration for a local log-on, the
// text-line file and a background screen in ANSI colour.
//
//   quorvix_demo_bbs FOLDER
//
// The text-line file is written to FOLDER/c/bravik/list/data.ans, where the
// door finds it when drive C: is mapped to FOLDER/c (DOOR_DRIVE_C).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "users_bbs_writer.h"

namespace {

using quorvix::tools::BuildUsersBbs;
using quorvix::tools::UserRecord;

const char* const kHandles[] = {
    "Night Owl",    "Byte Bandit",  "Modem Mage",     "Pixel Pirate", "Sysop Sam",
    "Dial Tone",    "Carrier Lost", "Baud Boy",       "ANSI Annie",   "Zmodem Zed",
    "Echo Mail",    "Fido Fan",     "Door Dasher",    "Hayes Hero",   "Line Noise",
    "Packet Pat",   "Ratio King",   "Upload Ursula",  "Leech Larry",  "Turbo Tina",
    "Red Baron",    "Blue Box",     "Green Phosphor", "Amber Alert",  "Cyan Cyclone",
    "Ghost Writer", "Iron Curtain", "Quiet Storm",    "Wild Card",    "Lucky Strike"};
const char* const kPlaces[] = {"Springfield", "Riverton",    "Oakdale",     "Lakeside",
                               "Hillcrest",   "Maple Grove", "Cedar Falls", "Fairview",
                               "Brookhaven",  "Stonebridge", "Westfield",   "Eastwood",
                               "Northgate",   "Southport",   "Greenville",  "Harbor City",
                               "Pine Ridge",  "Silver Lake", "Ashford",     "Kingsbury"};

std::string Esc(const std::string& sequence) {
  return "\x1b[" + sequence;
}
std::string Chr(int code) {
  return std::string(1, static_cast<char>(code));
}
std::string Repeat(int code, int count) {
  return std::string(count, static_cast<char>(code));
}
std::string At(int column, int row) {
  return Esc(std::to_string(row) + ";" + std::to_string(column) + "H");
}

std::vector<UserRecord> DemoUsers() {
  std::vector<UserRecord> users;
  int n = 0;
  for (int round = 0; round < 6; ++round) {
    for (const char* handle : kHandles) {
      ++n;
      std::string alias = handle;
      // Appended piece by piece: GCC 12 at -O3 falsely warns (-Wrestrict) about
      // a literal added to a temporary string.
      if (round > 0) {
        alias += ' ';
        alias += std::to_string(round + 1);
      }
      UserRecord user;
      user.alias = alias;
      user.location = kPlaces[(n * 7) % 20];
      user.calls = (n * 37) % 1500 + 1;
      user.uploads = (n % 9 == 0) ? 10000 + n * 13 : (n * 53) % 400;
      user.downloads = (n * 29) % 999;
      user.deleted = n % 23 == 0;
      user.hidden = n % 31 == 0;
      users.push_back(user);
    }
  }
  return users;
}

// Line 1 of the text lines loses its first 14 characters when it is loaded.
std::string TextLineFile() {
  std::string prompt = Esc("1;33m") + "Search by " + Esc("1;37m") + "[H]" + Esc("1;33m") +
                       "andle or " + Esc("1;37m") + "[L]" + Esc("1;33m") + "ocation? ";
  // The inputs start at columns 26 and 28: the visible prompts are 25 and 27 wide.
  std::string alias = Esc("1;36m") + "Handle to search for  : " + Esc("1;37m");
  std::string location = Esc("1;36m") + "Location to search for  : " + Esc("1;37m");
  std::string help = Esc("0;36m") + "[Y] Down   [A] Up   [S] Search   [ESC] Quit";
  return "4\r\nSearch prompt:" + prompt + "\r\n" + alias + " \r\n" + location + " \r\n" + help +
         "\r\n";
}

std::string Background() {
  std::string s = Esc("0m") + Esc("2J");
  s += At(1, 1) + Esc("1;34m") + Chr(201) + Repeat(205, 78) + Chr(187);
  s += At(1, 2) + Chr(186) + Esc("1;37m") + "                        quorvix " + Esc("0;36m") +
       "- who calls this board" + Esc("1;34m") + At(80, 2) + Chr(186);
  s += At(1, 3) + Chr(200) + Repeat(205, 78) + Chr(188);
  s += At(3, 4) + Esc("0;33m") + "Handle" + At(33, 4) + "Location" + At(57, 4) + "Calls" +
       At(68, 4) + "Up" + At(75, 4) + "Down";
  for (int row = 5; row <= 21; ++row) {
    s += At(1, row) + Esc("0;34m") + Chr(179) + At(80, row) + Chr(179);
  }
  s += At(1, 22) + Esc("0;34m") + Chr(192) + Repeat(196, 78) + Chr(217);
  return s + Esc("0m");
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvix_demo_bbs FOLDER\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  bool ok = Write(folder / "users.bbs", BuildUsersBbs(DemoUsers())) &&
            Write(folder / "quorvix.ctl",
                  "; quorvix demo configuration\r\n"
                  "SYSOPFIRST Demo\r\nSYSOPLAST Sysop\r\nBBSTYPE LOCAL\r\nSTATUS ON\r\n") &&
            Write(folder / "c" / "bravik" / "list" / "data.ans", TextLineFile()) &&
            Write(folder / "quorvix.ans", Background());
  if (!ok) {
    std::fprintf(stderr, "quorvix_demo_bbs: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
