// The host lines over real descriptors: every form carries bytes both ways
// unchanged, loses its carrier by every cause, never waits, and leaves the
// caller connected and the descriptors as they were at the end.
#include "platform/host/host_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/line_peers.h"

namespace quorvix::testing {
namespace {

using namespace std::string_literals;

// Tests that hold for each form loop over this list. Those about one cause or one kind of
// descriptor name their kinds themselves.
constexpr PeerKind kAllKinds[] = {PeerKind::kSocketPair,  PeerKind::kPipePair, PeerKind::kPty,
                                  PeerKind::kPtyAsDevice, PeerKind::kTcp,      PeerKind::kUnix};

// Owns both ends of one connection. Members are destroyed in reverse order, so the line ends
// first, while the caller's side is still open to take its last bytes. Swapping the two members
// would make each test end with a hang-up instead.
struct Opened {
  std::unique_ptr<Peer> peer;
  std::unique_ptr<HostLine> line;
};

// Appends `option` (such as ",telnet") to the peer's own setting, so one helper opens plain and
// filtered lines alike. Accept() has to follow OpenHostLine(): a listening peer has no connection
// to take until the line has made one.
Opened Open(PeerKind kind, std::string_view option = "") {
  Opened o;
  o.peer = MakePeer(kind);
  std::string problem;
  o.line = OpenHostLine("DOOR_COM1", o.peer->setting() + std::string(option), problem);
  EXPECT_TRUE(o.line) << o.peer->setting() << ": " << problem;
  EXPECT_EQ(problem, "");
  o.peer->Accept();
  return o;
}

// Every byte value, twice, as a caller or the door may send it.
std::string AllBytes() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never reach 256. The
    // second round also puts FFh directly before 00h, for 512 bytes in all.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(HostLine, EveryFormCarriesEveryByteBothWays) {
  const std::string bytes = AllBytes();
  for (PeerKind kind : kAllKinds) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind);
    // An ASSERT, since the lines below dereference the pointer. It leaves the whole test, so the
    // kinds after this one are not tried.
    ASSERT_TRUE(o.line);
    EXPECT_TRUE(o.line->Carrier());
    EXPECT_TRUE(o.line->ClearToSend());
    SendAll(*o.line, bytes);
    EXPECT_EQ(ReadCount(o.peer->callerIn(), bytes.size()), bytes);
    Type(o.peer->callerOut(), bytes);
    EXPECT_EQ(ReceiveCount(*o.line, bytes.size()), bytes);
    EXPECT_TRUE(o.line->Carrier());
  }
}

TEST(HostLine, NothingWaitsWhenNothingCame) {
  for (PeerKind kind : kAllKinds) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind);
    std::uint8_t buffer[16];
    EXPECT_TRUE(o.line->MayHaveInput()) << "not known before the first look";
    // This empty look is what turns MayHaveInput() from "not known" to false. The later check
    // after the wait relies on that: a true answer there can come from the wait alone.
    EXPECT_EQ(o.line->Receive(buffer), 0u);
    EXPECT_FALSE(o.line->MayHaveInput());
    // A line without carrier gives 0 bytes too, so this check tells a silent caller from a lost
    // one.
    EXPECT_TRUE(o.line->Carrier());
    // A wait that sees input says so; the input is then taken.
    Type(o.peer->callerOut(), "k");
    WaitOnLine(*o.line, kGuardMs);
    EXPECT_TRUE(o.line->MayHaveInput());
    EXPECT_EQ(o.line->Receive(buffer), 1u);
    EXPECT_EQ(buffer[0], 'k');
  }
}

TEST(HostLine, ACallerThatStopsReadingMakesSendTakeLessNotWait) {
  for (PeerKind kind : kAllKinds) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind);
    std::vector<std::uint8_t> block(65536, 'x');
    std::size_t sent = 0;
    std::size_t last = block.size();
    // `last` starts non-zero so that the loop is entered. It runs until a Send takes nothing at
    // all, because a partly taken block does not yet prove the descriptor full. The bound of 1000
    // blocks of 65536 bytes keeps a line that takes everything from looping for ever.
    for (int i = 0; i < 1000 && last != 0; ++i) {
      last = o.line->Send(block);
      sent += last;
    }
    ASSERT_EQ(last, 0u) << "the line took everything";
    EXPECT_TRUE(o.line->Carrier());
    // Room comes back once the caller reads.
    EXPECT_EQ(ReadCount(o.peer->callerIn(), sent).size(), sent);
    // The caller types nothing here, so room to send is all that can end this wait early.
    WaitOnLine(*o.line, kGuardMs, true);
    EXPECT_GT(o.line->Send(block), 0u);
  }
}

// --- Carrier ------------------------------------------------------------------

enum class Cause { kHangUpThenWait, kHangUpThenSend, kCallerStopsListening, kSighup };

// `what` names the way the loss is expected to show and goes into the trace text. No check
// compares it, so a wrong text misleads the reader without failing the test.
struct LossCase {
  PeerKind kind;
  Cause cause;
  const char* what;
};

TEST(HostLine, TheCarrierGoesByEveryCause) {
  const LossCase cases[] = {
      {PeerKind::kSocketPair, Cause::kHangUpThenWait, "end of file"},
      {PeerKind::kTcp, Cause::kHangUpThenWait, "end of file"},
      {PeerKind::kUnix, Cause::kHangUpThenWait, "end of file"},
      {PeerKind::kPipePair, Cause::kHangUpThenWait, "POLLHUP of the input pipe"},
      {PeerKind::kPty, Cause::kHangUpThenWait, "POLLHUP of the terminal"},
      {PeerKind::kPtyAsDevice, Cause::kHangUpThenWait, "POLLHUP of the terminal"},
      {PeerKind::kSocketPair, Cause::kHangUpThenSend, "EPIPE"},
      {PeerKind::kPty, Cause::kHangUpThenSend, "EIO"},
      {PeerKind::kPipePair, Cause::kCallerStopsListening, "EPIPE on the output pipe"},
      {PeerKind::kSocketPair, Cause::kSighup, "SIGHUP"},
      {PeerKind::kPipePair, Cause::kSighup, "SIGHUP"},
  };
  // Each case opens a line of its own, because a lost carrier does not come back.
  for (const LossCase& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + ": " + c.what);
    Opened o = Open(c.kind);
    std::uint8_t buffer[16];
    switch (c.cause) {
      case Cause::kHangUpThenWait:
        o.peer->HangUp();
        WaitOnLine(*o.line, kGuardMs);
        // On a socket the hang-up is an end of file, which shows when a read returns 0, so a look
        // has to follow the wait. The forms that report POLLHUP go through the same two steps.
        o.line->Receive(buffer);
        break;
      case Cause::kHangUpThenSend:
        o.peer->HangUp();
        // The first send after a hang-up may still be taken, with the loss showing at the second.
        // The loop stops as soon as the carrier is gone.
        for (int i = 0; i < 2 && o.line->Carrier(); ++i) o.line->Send(std::span(buffer, 1));
        break;
      case Cause::kCallerStopsListening:
        // Closes the caller's reading end alone. The input pipe stays open and silent, so the loss
        // has to be found by the failing write.
        o.peer->CloseCallerIn();
        o.line->Send(std::span(buffer, 1));
        break;
      case Cause::kSighup:
        // No signal is raised: the test calls what ends the line directly, and the peer stays
        // open. The carrier must go although the descriptor still works.
        o.line->HangUp();
        break;
    }
    EXPECT_FALSE(o.line->Carrier());
    EXPECT_FALSE(o.line->MayHaveInput());
    EXPECT_EQ(o.line->Receive(buffer), 0u);
    // Send reports all 5 bytes as taken, not 0, so a door that repeats until everything has left
    // comes to an end instead of looping on a dead line.
    EXPECT_EQ(o.line->Send(std::span(buffer, 5)), 5u) << "bytes without carrier are dropped";
    pollfd entries[HostLine::kMostWaitEntries];
    EXPECT_EQ(o.line->PrepareWait(entries, true), 0) << "a dead line is not watched";
  }
}

TEST(HostLine, AResetConnectionLosesTheCarrier) {
  Opened o = Open(PeerKind::kTcp);
  // l_onoff 1 with l_linger 0 makes close() drop the connection with a reset instead of the usual
  // orderly end. The option must be set before HangUp() closes the socket.
  linger abort{1, 0};
  ASSERT_EQ(::setsockopt(o.peer->callerIn(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  o.peer->HangUp();  // a close with linger 0 resets the connection
  std::uint8_t buffer[1] = {'x'};
  WaitOnLine(*o.line, kGuardMs);
  // The reset may show as a failed read or as a failed write, so each round tries both, up to
  // three times, until the carrier goes.
  for (int i = 0; i < 3 && o.line->Carrier(); ++i) {
    o.line->Receive(buffer);
    o.line->Send(buffer);
  }
  EXPECT_FALSE(o.line->Carrier());
}

TEST(HostLine, WhatTheCallerTypedBeforeHangingUpIsStillRead) {
  for (PeerKind kind : {PeerKind::kSocketPair, PeerKind::kTcp}) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind);
    Type(o.peer->callerOut(), "bye");
    o.peer->HangUp();
    EXPECT_EQ(ReceiveCount(*o.line, 3), "bye");
    std::uint8_t buffer[16];
    // The three bytes come before the end of file in the stream. This further look is the one that
    // reaches the end and drops the carrier.
    o.line->Receive(buffer);
    EXPECT_FALSE(o.line->Carrier());
  }
}

// Input and hang-up are both there at the first wait, and the input counts first. If the six bytes
// are still untaken at the second wait, the carrier goes all the same; otherwise a door that never
// reads would never learn of the loss.
TEST(HostLine, AHangUpWithInputNobodyTakesEndsTheCarrierAtTheNextWait) {
  Opened o = Open(PeerKind::kSocketPair);
  Type(o.peer->callerOut(), "unread");
  o.peer->HangUp();
  WaitOnLine(*o.line, kGuardMs);
  EXPECT_TRUE(o.line->Carrier()) << "the input comes first";
  EXPECT_TRUE(o.line->MayHaveInput());
  WaitOnLine(*o.line, kGuardMs);
  EXPECT_FALSE(o.line->Carrier());
}

TEST(HostLine, InputNobodyTakesIsNotWatchedAgain) {
  // The serial parts' buffer is full: the descriptor stays readable, and a
  // wait that watched it would return at once, again and again.
  for (PeerKind kind : kAllKinds) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind);
    Type(o.peer->callerOut(), "flood");
    WaitOnLine(*o.line, kGuardMs);
    ASSERT_TRUE(o.line->MayHaveInput());
    pollfd entries[HostLine::kMostWaitEntries];
    int count = o.line->PrepareWait(entries, false);
    for (int i = 0; i < count; ++i) EXPECT_EQ(entries[i].events & POLLIN, 0);
    // With no time to wait, poll() returns 0 when no entry is ready. That also rules out POLLHUP
    // and POLLERR, which it reports without being asked.
    EXPECT_EQ(::poll(entries, static_cast<nfds_t>(count), 0), 0);
  }
}

// --- Telnet ---------------------------------------------------------------------

TEST(HostLine, TheTelnetOptionFiltersInputAndEscapesOutput) {
  for (PeerKind kind : kAllKinds) {
    SCOPED_TRACE(NameOf(kind));
    Opened o = Open(kind, ",telnet");
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be one escape, not FFh and 'b'. Three bytes go in and four arrive, FFh being doubled.
    SendAll(*o.line,
            "a\xff"
            "b");
    EXPECT_EQ(ReadCount(o.peer->callerIn(), 4),
              "a\xff\xff"
              "b");
    // Of this input, x stays, FF FD 01 is a command and vanishes, y stays, CR NUL becomes CR, z
    // stays, CR LF becomes CR, and FF FF becomes one FFh: six bytes. The `s` suffix keeps the zero
    // byte, where a plain C string would end.
    Type(o.peer->callerOut(), "x\xff\xfd\x01y\r\0z\r\n\xff\xff"s);
    EXPECT_EQ(ReceiveCount(*o.line, 6), "xy\rz\r\xff");
    // Negotiation is not answered.
    WaitOnLine(*o.line, 20);
    EXPECT_EQ(ReadAvailable(o.peer->callerIn()), "");
  }
}

TEST(HostLine, AMegabyteOfHostileInputArrivesWholeOrFilteredAsOneStream) {
  std::string random(1 << 20, '\0');
  // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition, and the top byte of the state is used.
  std::uint32_t state = 12345;
  for (char& c : random) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::string floods[] = {random, std::string(1 << 20, '\xff'), std::string(1 << 20, '\x1b')};
  for (const std::string& flood : floods) {
    for (bool telnet : {false, true}) {
      SCOPED_TRACE(std::string(telnet ? "telnet, " : "") + "starting " +
                   std::to_string(static_cast<unsigned char>(flood[0])));
      Opened o = Open(PeerKind::kSocketPair, telnet ? ",telnet" : "");
      std::string expected = flood;
      if (telnet) {
        TelnetInput whole;
        // The expected bytes come from filtering the flood in one call, in place, with the kept
        // length returned. The line sees the same flood in pieces, so a command cut between two
        // reads must still give this result. The flood of FFh, for example, shrinks from 1048576
        // bytes to 524288.
        expected.resize(whole.Filter(
            std::span(reinterpret_cast<std::uint8_t*>(expected.data()), expected.size())));
      }
      // The caller types from a second thread because a megabyte is more than the socket is
      // expected to hold: typing it all before the first read could block for ever.
      std::thread caller([&] { Type(o.peer->callerOut(), flood); });
      std::string got = ReceiveCount(*o.line, expected.size());
      caller.join();
      // Compared inside EXPECT_TRUE so that a failure prints two sizes rather than a megabyte of
      // bytes.
      EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
      EXPECT_TRUE(o.line->Carrier());
    }
  }
}

// Telnet commands, or bytes the UTF-8 layer drops (stray continuation bytes,
// a lone lead byte that the next read finds cut short).
TEST(HostLine, ReadsThatGiveTheDoorNothingDoNotStallTheInputBehindThem) {
  struct Case {
    const char* option;
    const char* nothing;
  };
  for (const Case& c : {Case{",telnet", "\xff\xf1"}, Case{",utf8", "\x80\xbf"},
                        Case{",utf8,telnet", "\xe2\xff\xf1"}}) {
    SCOPED_TRACE(c.option);
    Opened o = Open(PeerKind::kSocketPair, c.option);
    std::string flood;
    // 32768 rounds make 65536 bytes, or 98304 for the three-byte case, before the one 'k' the door
    // may see. In that case each E2h waits for its continuation, the command behind it is removed,
    // and the next E2h cuts it short.
    for (int i = 0; i < 32768; ++i) flood += c.nothing;
    Type(o.peer->callerOut(), flood + "k");
    std::string got;
    int waits = 0;
    // At 16 bytes a call, 98304 bytes need 6144 calls, so the bound of 10000 leaves room even if a
    // call reads no more than its buffer holds.
    for (int i = 0; i < 10000 && got.empty(); ++i) {
      std::uint8_t small[16];
      std::size_t n = o.line->Receive(small);
      got.append(reinterpret_cast<const char*>(small), n);
      if (n == 0) {
        // A wait that did not watch the input left behind would sleep its time.
        auto start = std::chrono::steady_clock::now();
        WaitOnLine(*o.line, kGuardMs);
        ++waits;
        // A wait that slept its full time has already failed the test. Leaving here keeps `got`
        // empty for the check below and saves thousands of further sleeps.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kGuardMs)) break;
      }
    }
    EXPECT_EQ(got, "k");
    // At least one Receive must have given nothing, or the case this test is about never came up.
    EXPECT_GT(waits, 0);
  }
}

TEST(HostLine, EscapedOutputIsWholeEvenWhenTheCallerReadsLate) {
  Opened o = Open(PeerKind::kSocketPair, ",telnet");
  // Each FFh takes two bytes on the wire, so 100000 become 200000, and a full socket can cut
  // between the two halves of a pair.
  std::string block(100000, '\xff');
  std::size_t taken = 0;
  for (int i = 0; i < 10000 && taken < block.size(); ++i) {
    taken += o.line->Send(std::span(reinterpret_cast<const std::uint8_t*>(block.data()) + taken,
                                    block.size() - taken));
    if (taken < block.size()) {
      // Besides checking, this read empties the socket and so makes room for the next Send.
      ASSERT_EQ(ReadAvailable(o.peer->callerIn()).find_first_not_of('\xff'), std::string::npos);
    }
  }
  o.line->Finish();  // sends what the telnet layer still holds
  std::string all = ReadAvailable(o.peer->callerIn());
  EXPECT_EQ(all.find_first_not_of('\xff'), std::string::npos);
}

// --- UTF-8 ---------------------------------------------------------------------

TEST(HostLine, TheUtf8OptionTranslatesBothWaysAndPutsCharactersTogetherAcrossReads) {
  for (PeerKind kind : kAllKinds) {
    for (std::string option : {",utf8", ",utf8,telnet"}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + option);
      Opened o = Open(kind, option);
      // A box corner in colour, the filler's dot and FFh: never IAC IAC.
      const std::string wire = "\x1b[1;34m\xE2\x95\x94\xC2\xB7\xC2\xA0\r\n";
      // C9h becomes E2 95 94, FAh becomes C2 B7 and FFh becomes C2 A0, so 12 bytes from the door
      // make 16 on the wire. None of them is FFh, so the telnet layer has nothing to double and
      // both options give the same bytes.
      SendAll(*o.line, "\x1b[1;34m\xC9\xFA\xFF\r\n");
      EXPECT_EQ(ReadCount(o.peer->callerIn(), wire.size()), wire);
      // An e acute in two reads, a character the code page lacks, a broken
      // sequence, then a letter.
      Type(o.peer->callerOut(), "\xC3");
      std::uint8_t buffer[16];
      // Makes sure the lone lead byte has arrived. Without the wait, a Receive of 0 could simply
      // mean that it was still on its way.
      WaitOnLine(*o.line, kGuardMs);
      EXPECT_EQ(o.line->Receive(buffer), 0u) << "half a character is nothing yet";
      // A9h completes the C3h held from the earlier read and gives 82h. E2 82 AC has no place in
      // the code page and C0 AF is no valid sequence, so both vanish, and x follows.
      Type(o.peer->callerOut(), "\xA9\xE2\x82\xAC\xC0\xAFx");
      EXPECT_EQ(ReceiveCount(*o.line, 2), "\x82x");
      WaitOnLine(*o.line, 20);
      EXPECT_EQ(ReadAvailable(o.peer->callerIn()), "");
    }
  }
}

TEST(HostLine, Utf8OutputIsWholeCharactersEvenWhenTheCallerReadsLate) {
  for (std::string option : {",utf8", ",utf8,telnet"}) {
    SCOPED_TRACE(option);
    Opened o = Open(PeerKind::kSocketPair, option);
    // One, two and three bytes on the wire in turn: a full socket cuts
    // anywhere among them.
    std::string block;
    // Each round of three door bytes makes 1 + 2 + 3 = 6 on the wire, so 300000 bytes become
    // 600000.
    for (int i = 0; i < 100000; ++i) block += "a\xFA\xC9";
    const auto* door = reinterpret_cast<const std::uint8_t*>(block.data());
    std::size_t taken = 0;
    int heldBack = 0;
    std::string all;
    for (int i = 0; i < 100000 && taken < block.size(); ++i) {
      std::size_t now = o.line->Send(std::span(door + taken, block.size() - taken));
      taken += now;
      if (o.line->queuedBytes() > 0) ++heldBack;
      // The caller reads only when a Send took nothing, so the socket is filled to its limit again
      // and again, and characters are cut at many places.
      if (now == 0) all += ReadAvailable(o.peer->callerIn());  // the caller reads late
    }
    o.line->Finish();  // sends what the UTF-8 layer still holds
    all += ReadAvailable(o.peer->callerIn());
    std::vector<std::uint8_t> expected;
    // Encodes everything in one pass as the measure for what arrived in pieces. Three bytes for
    // each door byte is the most this block needs, so `taken * 3` cuts nothing off.
    Utf8Encode(std::span(door, taken), expected, taken * 3);
    EXPECT_EQ(taken, block.size());
    EXPECT_GT(heldBack, 0) << "the socket never filled";
    EXPECT_TRUE(all == std::string(expected.begin(), expected.end()))
        << all.size() << " bytes of " << expected.size();
  }
}

// The coded form of what the door hands over is longer than the line's own
// queue: a caller who reads gets all of it from one Send, not a queue's worth.
TEST(HostLine, ASendTakesAllTheDescriptorTakesHoweverLongItsCodedForm) {
  for (std::string option : {",utf8", ",utf8,telnet", ",telnet"}) {
    SCOPED_TRACE(option);
    Opened o = Open(PeerKind::kSocketPair, option);
    // Box lines are three bytes each in UTF-8, FFh two with telnet.
    const std::string door(8000, option == ",telnet" ? '\xFF' : '\xC9');
    // Send is called once and not repeated, so someone has to read meanwhile. The thread expects
    // 24000 bytes for the UTF-8 options and 16000 for telnet alone. It holds `o` by reference and
    // must be joined before `o` goes.
    std::thread caller([&o, size = door.size() * (option == ",telnet" ? 2 : 3)] {
      ReadCount(o.peer->callerIn(), size);
    });
    EXPECT_EQ(
        o.line->Send(std::span(reinterpret_cast<const std::uint8_t*>(door.data()), door.size())),
        door.size());
    // The bytes must have reached the descriptor: taken into the line's own queue would not be
    // enough.
    EXPECT_EQ(o.line->queuedBytes(), 0u);
    caller.join();
  }
}

// An end by an ending signal waits for no caller: what the descriptor does
// not take at once is dropped, so the end has nothing left to send.
TEST(HostLine, AnEndWithoutWaitingDropsWhatCannotLeave) {
  for (std::string option : {"", ",utf8"}) {
    SCOPED_TRACE(option.empty() ? "plain" : option);
    Opened o = Open(PeerKind::kSocketPair, option);
    const std::vector<std::uint8_t> block(65536, 0xC9);
    // Ends at the first block taken in part or not at all, which is the sign that the socket is
    // full.
    while (o.line->Send(block) == block.size()) {
    }  // the caller reads nothing: the socket fills
    o.line->EndWithoutWaiting();
    // The socket is as full as before, yet the whole block now counts as taken, the part that
    // cannot leave being dropped. A lost carrier would look the same, hence the Carrier() check
    // below.
    EXPECT_EQ(o.line->Send(block), block.size());
    EXPECT_EQ(o.line->queuedBytes(), 0u);
    EXPECT_TRUE(o.line->Carrier()) << "the caller is still there";
  }
}

// --- The end --------------------------------------------------------------------

TEST(HostLine, TheEndLeavesTheCallerConnectedAndTheDescriptorsAsTheyWere) {
  for (PeerKind kind : {PeerKind::kSocketPair, PeerKind::kPipePair, PeerKind::kPty}) {
    SCOPED_TRACE(NameOf(kind));
    std::unique_ptr<Peer> peer = MakePeer(kind);
    std::string setting = peer->setting();
    // Steps over the three characters "fd:". stoi() stops at the first character that is no digit,
    // so if a setting names two descriptors, the first is the one examined.
    int given = std::stoi(setting.substr(3));
    int flagsBefore = ::fcntl(given, F_GETFL);
    termios modesBefore{};
    // tcgetattr() fails on anything but a terminal, so its result decides whether the mode checks
    // apply.
    bool terminal = ::tcgetattr(given, &modesBefore) == 0;
    {
      std::string problem;
      // The line lives in this inner block alone, so that its destructor has run before the checks
      // that follow.
      std::unique_ptr<HostLine> line = OpenHostLine("DOOR_COM1", setting, problem);
      ASSERT_TRUE(line) << problem;
      if (terminal) {
        termios raw{};
        ::tcgetattr(given, &raw);
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      }
      // Status flags such as O_NONBLOCK belong to the open file description, which duplicates and
      // other processes share. Setting them here would change how the BBS's own reads and writes
      // behave.
      EXPECT_EQ(::fcntl(given, F_GETFL), flagsBefore) << "the BBS's descriptor keeps its flags";
      SendAll(*line, "last words");
    }
    EXPECT_EQ(ReadCount(peer->callerIn(), 10), "last words");
    EXPECT_EQ(::fcntl(given, F_GETFL), flagsBefore) << "still open, flags as before";
    if (terminal) {
      termios after{};
      ::tcgetattr(given, &after);
      EXPECT_EQ(after.c_lflag, modesBefore.c_lflag);
      EXPECT_EQ(after.c_iflag, modesBefore.c_iflag);
      EXPECT_EQ(after.c_oflag, modesBefore.c_oflag);
    }
    // The caller is still there for the BBS: no end of file, no hang-up.
    pollfd probe{peer->callerIn(), POLLIN, 0};
    // A result of 0 covers more than input: poll() would report a hang-up even though POLLIN alone
    // is asked for.
    EXPECT_EQ(::poll(&probe, 1, 0), 0);
  }
}

TEST(HostLine, APtyMasterGivenAsTheLineGetsItsFlagsBack) {
  // Its path would open a new pty: the given descriptor itself is made
  // non-blocking, and put back at the end.
  int master = -1, slave = -1;
  std::string name;
  OpenCallerPty(master, slave, name);
  ASSERT_GE(master, 0);
  int flagsBefore = ::fcntl(master, F_GETFL);
  {
    std::string problem;
    std::unique_ptr<HostLine> line =
        OpenHostLine("DOOR_COM1", "fd:" + std::to_string(master), problem);
    ASSERT_TRUE(line) << problem;
    std::uint8_t buffer[4];
    // Were the master still blocking, the test would hang at this call, since nothing has been
    // typed yet.
    EXPECT_EQ(line->Receive(buffer), 0u) << "it must not wait";
    EXPECT_TRUE(line->Carrier());
    Type(slave, "hi");
    EXPECT_EQ(ReceiveCount(*line, 2), "hi");
  }
  EXPECT_EQ(::fcntl(master, F_GETFL), flagsBefore);
  ::close(slave);
  ::close(master);
}

TEST(HostLine, AConnectionOfTheDoorsOwnEndsWithAnOrderlyClose) {
  Opened o = Open(PeerKind::kTcp);
  // Left unread on purpose. Closing a TCP socket that still holds received bytes can send a reset,
  // and that could cost the caller the "goodbye" still under way.
  Type(o.peer->callerOut(), "typed ahead, never read");
  SendAll(*o.line, "goodbye");
  ReadCount(o.peer->callerIn(), 0);
  o.line->Finish();
  // Everything sent arrives, then end of file, not a reset.
  EXPECT_EQ(ReadCount(o.peer->callerIn(), 7), "goodbye");
  char byte = 0;
  errno = 0;
  // 0 is an end of file; a reset would give -1 with errno set. errno is cleared beforehand so that
  // the message shows no older error.
  EXPECT_EQ(::read(o.peer->callerIn(), &byte, 1), 0) << std::strerror(errno);
}

// --- Serial devices ---------------------------------------------------------------

TEST(HostLine, ASerialDeviceIsRaw8N1WithoutHangUpOnCloseAtTheNearestSpeed) {
  struct SpeedCase {
    std::uint32_t asked;
    speed_t set;
  };
  // Halfway between two speeds the faster wins: 14400 is 4800 from both 9600 and 19200, and 28800
  // is 9600 from both 19200 and 38400. Otherwise the nearer one is set: 76800 is 19200 above 57600
  // but 38400 below 115200. Requests outside the range get its ends, so 10 gives B50 and not B0,
  // which means hang up.
  const SpeedCase speeds[] = {{2400, B2400},     {9600, B9600},   {14400, B19200},
                              {28800, B38400},   {56000, B57600}, {76800, B57600},
                              {100000, B115200}, {10, B50},       {4000001, B4000000}};
  std::unique_ptr<Peer> peer = MakePeer(PeerKind::kPtyAsDevice);
  std::string problem;
  std::unique_ptr<HostLine> line = OpenHostLine("DOOR_COM1", peer->setting(), problem);
  ASSERT_TRUE(line) << problem;
  // A second descriptor on the same device sees the modes the line sets, and still can after the
  // line has gone. O_NOCTTY keeps the device from becoming the test's controlling terminal.
  int device = ::open(peer->setting().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  ASSERT_EQ(::tcgetattr(device, &modes), 0);
  // The mask includes the bits that must be clear, so equality with CS8 also proves no parity, one
  // stop bit and no hang-up on close.
  EXPECT_EQ(modes.c_cflag & (CSIZE | PARENB | CSTOPB | HUPCL), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(modes.c_cflag & (CLOCAL | CREAD | CRTSCTS),
            static_cast<tcflag_t>(CLOCAL | CREAD | CRTSCTS));
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG), 0u);
  for (const SpeedCase& c : speeds) {
    line->SetSpeed(c.asked);
    ASSERT_EQ(::tcgetattr(device, &modes), 0);
    EXPECT_EQ(cfgetospeed(&modes), c.set) << c.asked << " bits per second";
  }
  // Ends the line while `device` stays open, so the modes it leaves behind can be read.
  line.reset();
  ASSERT_EQ(::tcgetattr(device, &modes), 0);
  EXPECT_EQ(modes.c_cflag & HUPCL, 0u) << "left as the driver set it";
  ::close(device);
}

}  // namespace
}  // namespace quorvix::testing
