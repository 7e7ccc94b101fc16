/*
 * Hands the window's left-button and move events to a filter before viz gets them. The constructor
 * shows a finder widget and prepares a callback, but attaches nothing yet. follow() does that once
 * the finder has a renderer whose window has an interactor, so it has to be called repeatedly
 * until then. From there each event is translated to viz's type and passed to the filter, whose
 * answer decides whether it goes further.
 */
#include "EventFilter.h"

#include "RendererFinder.h"

#include <opencv2/viz/widget_accessor.hpp>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <array>

namespace {

const char* const finderId = "Event filter's finder";

// Ahead of the interactor style's observers, which turn the view and call viz's callbacks.
constexpr float aheadOfViz = 10.0f;

// The tags are stored in this order, one for each event.
constexpr std::array<unsigned long, 3> filtered{vtkCommand::MouseMoveEvent, vtkCommand::LeftButtonPressEvent,
                                                vtkCommand::LeftButtonReleaseEvent};

cv::viz::MouseEvent mouseEventOf(vtkRenderWindowInteractor& interactor, unsigned long id)
{
    using Mouse = cv::viz::MouseEvent;
    // A press with a repeat count above zero is a double click, so the count is read only after
    // moves and releases are ruled out.
    const Mouse::Type type = id == vtkCommand::MouseMoveEvent           ? Mouse::MouseMove
                             : id == vtkCommand::LeftButtonReleaseEvent ? Mouse::MouseButtonRelease
                             : interactor.GetRepeatCount() > 0          ? Mouse::MouseDblClick
                                                                        : Mouse::MouseButtonPress;
    const Mouse::MouseButton button = id == vtkCommand::MouseMoveEvent ? Mouse::NoButton : Mouse::LeftButton;
    int modifiers = cv::viz::KeyboardEvent::NONE;
    modifiers |= interactor.GetAltKey() != 0 ? cv::viz::KeyboardEvent::ALT : 0;
    modifiers |= interactor.GetControlKey() != 0 ? cv::viz::KeyboardEvent::CTRL : 0;
    modifiers |= interactor.GetShiftKey() != 0 ? cv::viz::KeyboardEvent::SHIFT : 0;
    const int* position = interactor.GetEventPosition();
    return Mouse(type, button, cv::Point(position[0], position[1]), modifiers);
}

}  // namespace

struct EventFilter::Vtk {
    vtkSmartPointer<RendererFinder> finder = vtkSmartPointer<RendererFinder>::New();
    vtkSmartPointer<vtkCallbackCommand> command = vtkSmartPointer<vtkCallbackCommand>::New();
    // Weak, so it turns null when the interactor is destroyed; the destructor then has no
    // observers to remove, and follow() may attach to a new one.
    vtkWeakPointer<vtkRenderWindowInteractor> interactor;
    std::array<unsigned long, filtered.size()> tags{};
};

EventFilter::EventFilter(cv::viz::Viz3d& window, Filter filter)
    : window_(window), filter_(std::move(filter)), vtk_(std::make_unique<Vtk>())
{
    cv::viz::WidgetAccessor::setProp(finder_, vtk_->finder);
    window_.showWidget(finderId, finder_);
    // The callback gets this object as a raw pointer, so the object must stay at its address, and
    // the destructor must remove the observers before it is gone.
    vtk_->command->SetClientData(this);
    vtk_->command->SetCallback([](vtkObject* caller, unsigned long id, void* self, void*) {
        auto& owner = *static_cast<EventFilter*>(self);
        auto* interactor = vtkRenderWindowInteractor::SafeDownCast(caller);
        if (interactor != nullptr && owner.filter_(mouseEventOf(*interactor, id))) {
            // Stops VTK from passing this event to the observers of lower priority; the next event
            // starts with the flag cleared.
            owner.vtk_->command->SetAbortFlag(1);
        }
    });
}

EventFilter::~EventFilter()
{
    if (vtk_->interactor) {
        for (const unsigned long tag : vtk_->tags) {
            vtk_->interactor->RemoveObserver(tag);
        }
    }
}

void EventFilter::follow()
{
    // Already attached means nothing to do: a second round would add the observers again and lose
    // the first tags.
    if (vtk_->interactor || vtk_->finder->renderer == nullptr) {
        return;
    }
    vtkRenderWindow* renderWindow = vtk_->finder->renderer->GetRenderWindow();
    vtkRenderWindowInteractor* interactor = renderWindow != nullptr ? renderWindow->GetInteractor() : nullptr;
    if (interactor == nullptr) {
        return;
    }
    vtk_->interactor = interactor;
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        vtk_->tags[i] = interactor->AddObserver(filtered[i], vtk_->command, aheadOfViz);
    }
}
