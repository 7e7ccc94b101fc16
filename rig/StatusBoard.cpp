/*
 * Lets several cameras share one status line. Each Line keeps its camera's text and has the board
 * rebuild the whole from all of them on a change, so clearing one leaves the others, as in "a: x;
 * b: y".
 */
#include "StatusBoard.h"

#include "Join.h"

class StatusBoard::Line final : public StatusLine {
public:
    Line(StatusBoard& board, std::string camera) : board_(board), camera_(std::move(camera)) {}

    void showStatus(const std::string& text) override
    {
        text_ = text;
        board_.show();
    }
    void clearStatus() override
    {
        text_.clear();
        board_.show();
    }
    std::string shown() const { return text_.empty() ? std::string() : camera_ + ": " + text_; }

private:
    StatusBoard& board_;
    std::string camera_;
    std::string text_;
};

StatusBoard::StatusBoard(StatusLine& view, const std::vector<std::string>& cameras) : view_(view)
{
    for (const std::string& camera : cameras) {
        // Each Line refers back to this board, so the board must stay where it is, which is why it
        // cannot be copied.
        lines_.push_back(std::make_unique<Line>(*this, camera));
    }
}

void StatusBoard::show()
{
    std::vector<std::string> shown;
    for (const auto& line : lines_) {
        if (const std::string text = line->shown(); !text.empty()) {
            shown.push_back(text);
        }
    }
    if (shown.empty()) {
        view_.clearStatus();
    } else {
        view_.showStatus(join(shown, "; "));
    }
}

StatusLine& StatusBoard::lineOf(std::size_t camera)
{
    return *lines_[camera];
}

// Defined here because destroying the lines needs Line complete, and the header only declares it.
StatusBoard::~StatusBoard() = default;
