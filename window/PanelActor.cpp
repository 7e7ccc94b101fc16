#include "PanelActor.h"

// OpenGL's functions, through VTK's loader; before any other OpenGL header.
#include <vtk_glew.h>

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLState.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <chrono>

vtkStandardNewMacro(PanelActor);

PanelActor::~PanelActor()
{
    if (followed_) {
        followed_->RemoveObserver(observer_);
    }
    if (context_ != nullptr) {
        ImGui::SetCurrentContext(context_);
        ImGui::DestroyContext(context_);
    }
}

void PanelActor::movePointer(cv::Point at)
{
    pointer_ = at;
}

void PanelActor::pressPointer(cv::Point at, bool down)
{
    // A release comes where a drag took the pointer: a frame held there first, so that ImGui sees
    // the drag before the button goes up.
    if (!down) {
        presses_.push_back({at, true});
    }
    presses_.push_back({at, down});
}

int PanelActor::RenderOverlay(vtkViewport* viewport)
{
    auto* renderer = vtkRenderer::SafeDownCast(viewport);
    if (renderer != nullptr && !followed_) {
        followed_ = renderer;
        auto command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(this);
        command->SetCallback([](vtkObject* caller, unsigned long, void* self, void*) {
            static_cast<PanelActor*>(self)->draw(*static_cast<vtkRenderer*>(caller));
        });
        observer_ = renderer->AddObserver(vtkCommand::EndEvent, command);
    }
    return 0;
}

void PanelActor::draw(vtkRenderer& renderer)
{
    auto* window = vtkOpenGLRenderWindow::SafeDownCast(renderer.GetRenderWindow());
    if (window == nullptr || renderer.GetSelector() != nullptr || !build) {
        return;
    }
    if (context_ == nullptr) {
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        // Nothing of the panel is kept in a file.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().LogFilename = nullptr;
    }
    ImGui::SetCurrentContext(context_);
    if (!backendReady_) {
        // VTK's context is OpenGL 3.2 core at least.
        backendReady_ = ImGui_ImplOpenGL3_Init("#version 150");
        if (!backendReady_) {
            return;
        }
    }
    ImGuiIO& io = ImGui::GetIO();
    const int* size = window->GetSize();
    io.DisplaySize = ImVec2(static_cast<float>(size[0]), static_cast<float>(size[1]));
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    io.DeltaTime = lastSeconds_ > 0.0 && now > lastSeconds_ ? static_cast<float>(now - lastSeconds_) : 1.0f / 60.0f;
    lastSeconds_ = now;
    cv::Point at = pointer_;
    if (!presses_.empty()) {
        at = presses_.front().at;
        down_ = presses_.front().down;
        presses_.pop_front();
    }
    io.MousePos = ImVec2(static_cast<float>(at.x), static_cast<float>(at.y));
    io.MouseDown[0] = down_;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    build();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The backend restores what it changed; VTK's record of the state is taken afresh.
    window->GetState()->Reset();
}

void PanelActor::ReleaseGraphicsResources(vtkWindow*)
{
    if (context_ != nullptr && backendReady_) {
        ImGui::SetCurrentContext(context_);
        ImGui_ImplOpenGL3_Shutdown();
        backendReady_ = false;
    }
}
