#pragma once

#include "SessionView.h"

#include <memory>
#include <string>
#include <vector>

// The window's one status line shared by several cameras: each has a line of its own, and the
// window shows those that are set, each after its camera's name.
class StatusBoard {
public:
    StatusBoard(StatusLine& view, const std::vector<std::string>& cameras);
    ~StatusBoard();
    StatusBoard(const StatusBoard&) = delete;
    StatusBoard& operator=(const StatusBoard&) = delete;

    StatusLine& lineOf(std::size_t camera);

private:
    class Line;
    void show();

    StatusLine& view_;
    std::vector<std::unique_ptr<Line>> lines_;
};
