// The status row of the local screen: the caller's name, the door's title and
// node, and the time left, counted down each second; the F1 help line; and the
// time limit, which ends the door.
//
// The row is drawn on the local screen only, in the status colours, with the
// window widened over it for the moment of drawing. The caller never sees it.
#include "door/status_line.h"

#include <string>

#include "config/number.h"
#include "door/colours.h"
#include "door/output.h"
#include "run.h"
#include "support/support.h"

namespace quorvix {

namespace {

constexpr int kTitleCentre = 40;
constexpr int kTimeColumn = 74;
// Writing into the last cell of the bottom row scrolls the whole screen, so
// the time never reaches column 80; a time of more than six characters (only
// with a thousand minutes or more, or far below zero) is cut at the right.
constexpr std::size_t kTimeWidth = 79 - kTimeColumn + 1;
constexpr std::uint16_t kForceTimeRedraw = 999;

const std::string& HelpLine() {
  static const std::string text = " F1=Help Toggle " + Chr(179) + " F2=Chat " + Chr(179) +
                                  " F7=+5Min " + Chr(179) + " F8=-5Min " + Chr(179) +
                                  " F10=Eject " + Chr(179);
  return text;
}

// The local cursor, colours and window as the application had them, put
// back once the status row is drawn.
struct StatusDrawing {
  explicit StatusDrawing(Run& r) : run(r) {
    TextScreen& screen = run.machine.screen();
    column = screen.WhereX();
    row = screen.WhereY();
    HideCursor(run);
    screen.SetWindow(1, 1, TextScreen::kColumns, run.session.statusRow);
    fore = run.session.localFore;
    back = run.session.localBack;
    SetLocalForeground(run, run.session.statusFore);
    SetLocalBackground(run, run.session.statusBack);
  }

  void Restore() {
    TextScreen& screen = run.machine.screen();
    SetLocalForeground(run, static_cast<std::uint8_t>(fore));
    SetLocalBackground(run, static_cast<std::uint8_t>(back));
    screen.SetWindow(1, 1, TextScreen::kColumns, run.session.statusRow - 1);
    screen.GoToXY(column, row);
    run.machine.ScreenUpdated();
    if (!run.session.localScreenOff) ShowNormalCursor(run);
  }

  Run& run;
  int column = 1;
  int row = 1;
  std::uint16_t fore = 0;
  std::uint16_t back = 0;
};

void DrawUserLine(Run& run) {
  DoorSession& s = run.session;
  TextScreen& screen = run.machine.screen();
  screen.GoToXY(1, s.statusRow);
  screen.ClearToLineEnd();
  screen.WriteText(s.userFirstName);
  screen.WriteText(" ");
  screen.WriteText(s.userLastName);
  std::string title = s.doorTitle.str() + " - Node " + NumberText(s.nodeNumber);
  screen.GoToXY(kTitleCentre - static_cast<int>(title.size() / 2), s.statusRow);
  screen.WriteText(title);
}

void DrawTime(Run& run, std::int16_t minutesPart, std::uint16_t secondsPart) {
  TextScreen& screen = run.machine.screen();
  std::uint8_t row = run.session.statusRow;
  screen.GoToXY(kTimeColumn, row);
  screen.ClearToLineEnd();
  screen.GoToXY(kTimeColumn, row);
  std::string time = NumberText(minutesPart) + ":";
  if (secondsPart < 10) time += "0";
  time += NumberText(static_cast<std::int16_t>(secondsPart));
  screen.WriteText(std::string_view(time).substr(0, kTimeWidth));
}

}  // namespace

// A time of day before the start (a clock set back within the hour) counts
// as no time elapsed, instead of a negative difference.
Elapsed ElapsedTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                    std::uint16_t startHour, std::uint16_t startMinute, std::uint16_t startSecond) {
  constexpr auto kHour = static_cast<std::int32_t>(kSecondsPerHour);
  constexpr auto kMinute = static_cast<std::int32_t>(kSecondsPerMinute);
  std::int32_t nowHour = hour;
  if (hour < startHour) nowHour += static_cast<std::int32_t>(kHoursPerDay);  // past midnight once
  std::int32_t now = nowHour * kHour + static_cast<std::int32_t>(minute) * kMinute + second;
  std::int32_t start = static_cast<std::int32_t>(startHour) * kHour +
                       static_cast<std::int32_t>(startMinute) * kMinute + startSecond;
  std::int32_t rest = now - start;
  if (rest < 0) rest = 0;
  Elapsed e;
  e.hours = static_cast<std::uint16_t>(rest / kHour);
  rest %= kHour;
  e.minutes = static_cast<std::uint16_t>(rest / kMinute);
  e.seconds = static_cast<std::uint16_t>(rest % kMinute);
  return e;
}

// Seconds are ignored: a minute counts as used only when it is complete.
// Minutes are added up in 32 bits and stop at the ends of the signed 16-bit
// range, so that a sum past them can neither end the session at once nor
// make it endless.
std::int16_t MinutesLeft(Run& run) {
  const DoorSession& s = run.session;
  TimeOfDay t = run.machine.GetTime();
  Elapsed e = ElapsedTime(t.hour, t.minute, t.second, s.startHour, s.startMinute, s.startSecond);
  std::int32_t used = static_cast<std::int32_t>(e.hours * kMinutesPerHour + e.minutes);
  return SaturatedSigned16(static_cast<std::int32_t>(s.minutesLeft) - used + s.addedMinutes);
}

void UpdateStatusLine(Run& run) {
  DoorSession& s = run.session;
  StatusDrawing drawing(run);
  if (s.statusRedraw) {
    DrawUserLine(run);
    s.statusRedraw = false;
    s.lastShownSeconds = kForceTimeRedraw;
  }

  TimeOfDay t = run.machine.GetTime();
  Elapsed e = ElapsedTime(t.hour, t.minute, t.second, s.startHour, s.startMinute, s.startSecond);

  if (s.timeLimitOn && MinutesLeft(run) < s.timeLimitMargin) {
    // Written while the status row and colours are still in force.
    ShowNormalCursor(run);
    WriteLine(run, "");
    run.machine.Halt(0);
  }

  // The display counts down the running minute: 30 minutes left and 30
  // seconds gone show 29:30.
  std::int32_t used = static_cast<std::int32_t>(e.hours * kMinutesPerHour + e.minutes);
  std::int32_t minutesPart = static_cast<std::int32_t>(s.minutesLeft) + s.addedMinutes - 1 - used;
  std::uint16_t secondsPart = static_cast<std::uint16_t>(kSecondsPerMinute - e.seconds);
  if (e.seconds == 0) {
    ++minutesPart;
    secondsPart = 0;
  }
  if (secondsPart != s.lastShownSeconds) {
    DrawTime(run, SaturatedSigned16(minutesPart), secondsPart);
    s.lastShownSeconds = secondsPart;
  }
  drawing.Restore();
}

void ToggleHelpLine(Run& run) {
  DoorSession& s = run.session;
  s.lastShownSeconds = kForceTimeRedraw;
  StatusDrawing drawing(run);
  TextScreen& screen = run.machine.screen();
  screen.GoToXY(1, s.statusRow);
  screen.ClearToLineEnd();
  screen.WriteText(HelpLine());
  drawing.Restore();
  if (!s.helpLineShown) {
    s.helpLineShown = true;
  } else {
    s.helpLineShown = false;
    s.statusRedraw = true;  // the next refresh brings the user line back
  }
}

}  // namespace quorvix
