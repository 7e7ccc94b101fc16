#pragma once

#include <opencv2/core.hpp>

#include <vtkProp.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <deque>
#include <functional>

struct ImGuiContext;

// Dear ImGui drawn in VTK's OpenGL context after everything else of each render (at the end of
// the renderer that draws this prop, so over the text widgets too): the controls are built anew by
// `build` and drawn with ImGui's OpenGL 3 backend, which leaves OpenGL's state as it found it.
class PanelActor final : public vtkProp {
public:
    static PanelActor* New();
    vtkTypeMacro(PanelActor, vtkProp)

    // Builds the controls, between ImGui's new frame and its drawing.
    std::function<void()> build;

    // The pointer as the window's events leave it, in window pixels from the top left. ImGui 1.86
    // reads the button's state once a frame, so each press and release waits for a frame of its own.
    void movePointer(cv::Point at);
    void pressPointer(cv::Point at, bool down);

    // Finds the renderer to follow; the drawing is at its end.
    int RenderOverlay(vtkViewport* viewport) override;
    double* GetBounds() override { return nullptr; }
    void ReleaseGraphicsResources(vtkWindow* window) override;

protected:
    PanelActor() = default;
    ~PanelActor() override;

private:
    PanelActor(const PanelActor&) = delete;
    void operator=(const PanelActor&) = delete;

    struct Press {
        cv::Point at;
        bool down;
    };

    void draw(vtkRenderer& renderer);

    vtkWeakPointer<vtkRenderer> followed_;  // it may go first, as the window closes
    unsigned long observer_ = 0;
    ImGuiContext* context_ = nullptr;
    bool backendReady_ = false;
    cv::Point pointer_{-1, -1};
    bool down_ = false;
    std::deque<Press> presses_;
    double lastSeconds_ = 0.0;
};
