// The screen of a watched transfer is the model's, drawn by the real
// terminal as any other: the command's view writes rows 1 to 19 (or all 24
// on its alternate screen) as the command's output comes, the progress
// rows are written at each tick, and the model's cursor follows the
// command's. The frame's rows are kept as they were at the start, to be
// written back when a full-screen command leaves its alternate screen.
#include "transfer/watched_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "os/process_table.h"
#include "progress/command_view.h"
#include "progress/progress_rows.h"
#include "progress/sampler.h"
#include "progress/typed_names.h"

namespace quaymark {

namespace {

using std::chrono::milliseconds;

constexpr int kFrameTop = kCommandMainRows + 1;  // rows 20 to 22
constexpr int kNameRow = 23, kFigureRow = 24;

// The model while the command is watched: its view, the frame's rows as
// they were, and the progress rows as last written.
class WatchedScreen {
 public:
  WatchedScreen(Screen& screen, const ProgramState& state, CommandView& view, std::string command_line)
      : screen_(screen),
        state_(state),
        view_(view),
        command_line_(std::move(command_line)),
        attribute_(screen.Attribute()),
        cursor_shown_(screen.CursorShown()) {
    for (int row = kFrameTop; row < kNameRow; ++row)
      for (int column = 1; column <= Screen::kColumns; ++column) frame_[Index(row, column)] = screen.At(row, column);
    view_.Forget();
  }
  ~WatchedScreen() {
    screen_.SetAttribute(attribute_);
    screen_.ShowCursor(cursor_shown_);
  }
  WatchedScreen(const WatchedScreen&) = delete;
  WatchedScreen& operator=(const WatchedScreen&) = delete;

  // What the command wrote; returns the view's answers to it.
  std::string Output(std::string_view bytes) {
    // The terminal writes each line feed as CR LF: one byte the command
    // did not write.
    written_ += static_cast<std::int64_t>(bytes.size() -
                                          static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    view_.Feed(bytes);
    Paint();
    return view_.TakeReplies();
  }

  // About what the command has written to its terminal.
  std::int64_t Written() const { return written_; }

  void Progress(const Estimate& estimate, const SystemEncoding& encoding) {
    const std::string name = ProgressNameRow(estimate, encoding);
    // Until the program's file is seen, the command is what there is to tell.
    name_row_ = estimate.name.empty() ? command_line_ : name;
    figure_row_ = ProgressFigureRow(estimate);
    Paint();
  }

 private:
  static int Index(int row, int column) { return (row - kFrameTop) * Screen::kColumns + (column - 1); }

  void Paint() {
    const bool alternate = view_.OnAlternateScreen();
    if (alternate != alternate_) {
      alternate_ = alternate;
      view_.Forget();
      if (!alternate) RestoreFrame();
      shown_name_.reset();
      shown_figures_.reset();
    }
    view_.Paint(screen_);
    if (!alternate) {
      PaintRow(kNameRow, name_row_, shown_name_);
      PaintRow(kFigureRow, figure_row_, shown_figures_);
    }
    if (const auto cursor = view_.Cursor()) {
      screen_.Locate(cursor->row, cursor->column);
      screen_.ShowCursor(true);
    } else {
      screen_.ShowCursor(false);
    }
  }

  void RestoreFrame() {
    for (int row = kFrameTop; row < kNameRow; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const Cell& cell = frame_[Index(row, column)];
        screen_.SetAttribute(cell.attribute);
        screen_.Locate(row, column);
        screen_.PrintRun(cell.glyph, 1);
      }
    }
  }

  // Row `row` as `text` in the text colours, unless it shows that already.
  void PaintRow(int row, const std::string& text, std::optional<std::string>& shown) {
    if (shown == text) return;
    shown = text;
    screen_.SetColours(state_.TextColours);
    screen_.Locate(row, 1);
    screen_.PrintRun(' ', Screen::kColumns);
    screen_.Locate(row, 1);
    screen_.Print(std::string_view(text).substr(0, Screen::kColumns));
  }

  Screen& screen_;
  const ProgramState& state_;
  CommandView& view_;
  std::string command_line_;
  std::uint8_t attribute_;
  bool cursor_shown_;
  std::array<Cell, (kNameRow - kFrameTop) * Screen::kColumns> frame_{};
  bool alternate_ = false;
  std::string name_row_;
  std::string figure_row_;
  std::optional<std::string> shown_name_;
  std::optional<std::string> shown_figures_;
  std::int64_t written_ = 0;
};

// The port's device number, when the device is a character device that is
// not the program's own terminal.
std::optional<dev_t> WatchablePort(PortSystem& ports, const std::string& device) {
  int error = 0;
  const std::optional<DeviceStatus> status = ports.Status(device, error);
  if (!status || !status->character_device) return std::nullopt;
  ProcessTable& processes = ports.Processes();
  const std::optional<ProcessStat> self = processes.Stat(processes.Self());
  if (self && self->terminal != 0 && self->terminal == status->device) return std::nullopt;
  return status->device;
}

}  // namespace

std::optional<WatchedEnd> RunWatchedCommand(Console& console, const ProgramState& state, PortSystem& ports,
                                            const WatchedCommand& command, const std::function<void(int)>& ended) {
  const std::optional<dev_t> port = WatchablePort(ports, command.device);
  if (!port) return std::nullopt;
  const std::string codeset = console.system.LocaleCodeset();
  const std::unique_ptr<CommandView> view = OpenCommandView(codeset);
  if (!view) return std::nullopt;

  SampledTransfer transfer;
  ProcessTable& processes = ports.Processes();
  transfer.root = processes.Self();
  transfer.port = *port;
  transfer.direction = command.direction;
  if (command.direction == Direction::kSend && !command.file_words.empty()) {
    if (const auto words = console.system.ExpandWords(command.file_words))
      transfer.batch = BatchOfWords(*words, command.directory);
  }
  const std::vector<BatchFile> batch = transfer.batch;
  ProgressSampler sampler(processes, std::move(transfer));
  const SystemEncoding encoding(codeset);
  std::vector<Sample> samples;
  WatchedEnd end;

  WatchedScreen screen(console.screen, state, *view, command.command_line);
  const auto started = std::chrono::steady_clock::now();
  const auto look = [&] {
    const auto time = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    samples.push_back(sampler.Take(time, screen.Written()));
    const Estimate estimate = EstimateProgress(samples, command.direction, batch);
    if (estimate.measured && !estimate.path.empty()) end.last = estimate;
    screen.Progress(estimate, encoding);
  };
  Shell::Watch watch;
  watch.output = [&](std::string_view bytes) { return screen.Output(bytes); };
  watch.ended = ended;
  watch.tick = look;
  look();
  const std::optional<int> status = console.shell.RunWatched(command.command, watch);
  if (!status) return std::nullopt;
  end.status = *status;
  return end;
}

}  // namespace quaymark
