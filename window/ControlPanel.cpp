/*
 * Builds the window's panel of controls with ImGui and turns its clicks and slider moves into
 * changes that the owner collects. The constructor hands `build` to a VTK actor as a callback;
 * each run draws either the tab or the full panel and records the rectangle it covered. `filter`
 * tests mouse presses against those rectangles, passes the pointer on to the actor and tells the
 * caller which events to keep from viz. Nothing is applied here: clicked keys, the depth range and
 * the point size wait in members until a `take...` call empties them.
 */
#include "ControlPanel.h"

#include "KeyTable.h"
#include "PanelActor.h"

#include <opencv2/viz/widget_accessor.hpp>

#include <imgui.h>

#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const panelId = "Control panel";
constexpr float panelWidth = 300.0f;
// The share of the panel's height that says what the controls act on: the source, the recording
// running, the readouts and the figures.
constexpr float factsHeight = 0.3f;
// The range slider's far end; past it the range has no far limit, as with the far key.
constexpr float farthestMetres = 10.0f;
constexpr int largestPointSize = 8;

// The panel's sections, in order, and the key parts each holds.
struct Section {
    const char* name;
    std::vector<KeyPart> parts;
};

// A key whose part is listed in no section gets no control in the panel.
const std::vector<Section>& sections()
{
    static const std::vector<Section> all = {
        {"Source", {KeyPart::camera}},
        {"View", {KeyPart::viewSettings, KeyPart::window}},
        {"Recording", {KeyPart::recording, KeyPart::playback}},
        {"Measure", {KeyPart::measuring}},
        {"Scan", {KeyPart::scanning}},
        {"Cameras", {KeyPart::cameras}},
        {"Save", {KeyPart::saving}},
    };
    return all;
}

}  // namespace

std::vector<PanelRow> panelRows()
{
    std::vector<PanelRow> rows;
    for (const Section& section : sections()) {
        rows.push_back({PanelRow::Kind::section, section.name, nullptr});
        // The two sliders belong to no key, so they are put in by hand, at the top of the section
        // that holds the view settings.
        if (std::find(section.parts.begin(), section.parts.end(), KeyPart::viewSettings) != section.parts.end()) {
            rows.push_back({PanelRow::Kind::range, "Depth range", nullptr});
            rows.push_back({PanelRow::Kind::pointSize, "Point size", nullptr});
        }
        for (const KeyBinding& binding : keyTable()) {
            if (std::find(section.parts.begin(), section.parts.end(), binding.part) != section.parts.end()) {
                // The row keeps a pointer into the key table, so the table's entries must stay
                // where they are for as long as the rows are used.
                rows.push_back(
                    {PanelRow::Kind::control, std::string(binding.label) + " (" + binding.name + ")", &binding});
            }
        }
    }
    return rows;
}

cv::Rect panelTab(cv::Size window)
{
    // Multiplied before dividing, to lose less to whole numbers: in a window 601 pixels high, 601
    // * 2 / 5 puts the tab's top at row 240.
    return {0, window.height * 2 / 5, 100, 34};
}

struct ControlPanel::Vtk {
    vtkSmartPointer<PanelActor> actor = vtkSmartPointer<PanelActor>::New();
};

ControlPanel::ControlPanel(cv::viz::Viz3d& window, bool open)
    : window_(window), vtk_(std::make_unique<Vtk>()), open_(open)
{
    // The callback holds `this`, so the panel must not be moved or copied while the actor can
    // still call it; the destructor takes it back.
    vtk_->actor->build = [this] { build(); };
    cv::viz::WidgetAccessor::setProp(widget_, vtk_->actor);
    window_.showWidget(panelId, widget_);
}

ControlPanel::~ControlPanel()
{
    // The window may render once more as it closes: no controls then.
    vtk_->actor->build = nullptr;
}

bool ControlPanel::over(cv::Point at) const
{
    // Rectangles are those of the last build, so before the first one no point is over the panel.
    // A rectangle's right and bottom edges lie outside it.
    return std::any_of(drawn_.begin(), drawn_.end(), [&](const cv::Rect& rect) { return rect.contains(at); });
}

bool ControlPanel::filter(const cv::viz::MouseEvent& event)
{
    // viz's events count rows from the bottom; ImGui's from the top.
    const cv::Point at(event.pointer.x, window_.getWindowSize().height - 1 - event.pointer.y);
    // The actor is told of the pointer on every event, even those viz gets as well, so hovering
    // works without a press. In a window 480 high, viz's row 0 becomes row 479 here.
    pointer_ = at;
    vtk_->actor->movePointer(at);
    switch (event.type) {
    case cv::viz::MouseEvent::MouseButtonPress:
    case cv::viz::MouseEvent::MouseDblClick:
        // Where the press lands decides who owns the whole drag: begun on the panel, it stays the
        // panel's even when the pointer leaves it; begun on the cloud, it stays viz's even when it
        // crosses the panel.
        capturing_ = over(at);
        if (capturing_) {
            vtk_->actor->pressPointer(at, true);
        }
        return capturing_;
    case cv::viz::MouseEvent::MouseButtonRelease:
        // viz is denied a release only if it was denied the press, so it never sees half of a
        // click.
        if (capturing_) {
            vtk_->actor->pressPointer(at, false);
            capturing_ = false;
            return true;
        }
        return false;
    default:
        // Moves and other events are kept from viz only during a drag that began on the panel;
        // merely hovering over it withholds nothing.
        return capturing_;
    }
}

std::vector<char> ControlPanel::takeClickedKeys()
{
    // Hands the keys over in the order clicked and leaves the list empty, so that no click is
    // reported twice.
    return std::exchange(clicked_, {});
}

std::optional<int> ControlPanel::takePointSizeChange()
{
    return std::exchange(pointSizeChange_, std::nullopt);
}

std::optional<DepthRange> ControlPanel::takeRangeChange()
{
    return std::exchange(rangeChange_, std::nullopt);
}

void ControlPanel::build()
{
    // Emptied first because each build adds the rectangle of what it draws; a leftover from the
    // open panel would go on catching presses after it closed.
    drawn_.clear();
    open_ ? buildSections() : buildTab();
}

void ControlPanel::buildTab()
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const cv::Rect tab = panelTab(cv::Size(static_cast<int>(display.x), static_cast<int>(display.y)));
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(tab.x), static_cast<float>(tab.y)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(tab.width), static_cast<float>(tab.height)));
    ImGui::Begin("##Controls tab", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
                     | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    if (ImGui::Button("Controls >")) {
        // Takes effect at the next build, as this one has already chosen to draw the tab.
        open_ = true;
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("the panel of controls (the key N)");
    }
    drawn_.push_back(tab);
    ImGui::End();
}

void ControlPanel::buildControl(const PanelRow& row)
{
    const KeyBinding& binding = *row.binding;
    // Its label may change with its state; its name keeps it the same control.
    const std::string id = row.text + "###" + binding.name;
    // A key whose action has a known state becomes a checkbox, the others plain buttons.
    const auto state = std::find_if(facts_.states.begin(), facts_.states.end(),
                                    [&](const auto& known) { return known.first == binding.action; });
    if (state != facts_.states.end()) {
        // The checkbox flips only this copy. The tick follows the state given to `showFacts`, so
        // it changes for good once the key has been acted on and new facts arrive.
        bool on = state->second;
        if (ImGui::Checkbox(id.c_str(), &on)) {
            clicked_.push_back(binding.key);
        }
    } else if (ImGui::Button(id.c_str())) {
        clicked_.push_back(binding.key);
    }
    if (ImGui::IsItemHovered()) {
        // Passed through "%s" so that a percent sign in the description is not read as a format.
        ImGui::SetTooltip("%s", binding.description);
    }
}

void ControlPanel::buildFacts()
{
    // An empty text is skipped altogether and takes up no line.
    const auto said = [](const std::string& text) {
        if (!text.empty()) {
            ImGui::TextWrapped("%s", text.c_str());
        }
    };
    said(facts_.source);
    said(renderer_.empty() ? std::string() : "Drawn by " + renderer_);
    said(facts_.recording.empty() ? std::string() : "Recording to " + facts_.recording);
    said(position_);
    // Looking up a readout that was never shown adds an empty entry, which `said` then skips.
    said(readouts_[Readout::measurement]);
    said(readouts_[Readout::box]);
    said(readouts_[Readout::scan]);
    said(readouts_[Readout::sinks]);
    said(readouts_[Readout::frameFigures]);
}

void ControlPanel::buildPointSize()
{
    // ImGui writes straight into `pointSize_`, which therefore keeps the slider's place between
    // builds. Only the latest size waits to be taken, however many the drag went through.
    if (ImGui::SliderInt("Point size", &pointSize_, 1, largestPointSize)) {
        pointSizeChange_ = pointSize_;
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("each point's least size in window pixels; drawn by %s", renderer_.c_str());
    }
}

void ControlPanel::buildRange()
{
    float nearMetres = static_cast<float>(range_.nearMetres);
    // An infinite far limit has no place on the slider, so it is drawn at the far end, 10 m.
    float farMetres = std::isfinite(range_.farMetres) ? static_cast<float>(range_.farMetres) : farthestMetres;
    if (ImGui::DragFloatRange2("Depth range", &nearMetres, &farMetres, 0.01f, 0.0f, farthestMetres, "%.2f m")) {
        DepthRange changed;
        changed.nearMetres = nearMetres;
        // The reverse of the above: a far handle at 10 m means no limit, while 9.99 m stays 9.99
        // m.
        changed.farMetres = farMetres >= farthestMetres ? std::numeric_limits<double>::infinity() : farMetres;
        // Kept here as well as queued, so that the next build draws the handles where the drag
        // left them even if `showRange` has not been called since.
        range_ = changed;
        rangeChange_ = changed;
    }
}

void ControlPanel::buildSections()
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    // A window narrower than 300 pixels gets a panel of its own width.
    ImGui::SetNextWindowSize(ImVec2(std::min(panelWidth, display.x), display.y));
    ImGui::SetNextWindowBgAlpha(0.95f);
    bool stayOpen = true;
    ImGui::Begin("Controls", &stayOpen,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse
                     | ImGuiWindowFlags_NoSavedSettings);
    // The controls above, what they act on below, so that what is said moves no control.
    ImGui::BeginChild("Controls list", ImVec2(0.0f, -factsHeight * display.y));
    // Carries the last heading's state down to the rows under it, which are drawn only while that
    // section is unfolded.
    bool sectionOpen = true;
    // The key table does not change: its rows are made once.
    static const std::vector<PanelRow> rows = panelRows();
    for (const PanelRow& row : rows) {
        if (row.kind == PanelRow::Kind::section) {
            sectionOpen = ImGui::CollapsingHeader(row.text.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
        } else if (sectionOpen && row.kind == PanelRow::Kind::range) {
            buildRange();
        } else if (sectionOpen && row.kind == PanelRow::Kind::pointSize) {
            buildPointSize();
        } else if (sectionOpen) {
            buildControl(row);
        }
    }
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::BeginChild("Facts");
    buildFacts();
    ImGui::EndChild();
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // Sizes are rounded up, so that a pixel the panel covers only in part still counts as the
    // panel's.
    drawn_.emplace_back(cv::Point(static_cast<int>(at.x), static_cast<int>(at.y)),
                        cv::Size(static_cast<int>(std::ceil(size.x)), static_cast<int>(std::ceil(size.y))));
    ImGui::End();
    // ImGui clears `stayOpen` when the window's close button is clicked; the tab then appears from
    // the next build on.
    open_ = stayOpen;
}
