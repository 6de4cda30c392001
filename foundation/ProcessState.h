#pragma once

#include <QString>

// Process-wide state of the interface that no settings file holds; used on the GUI thread.
struct ProcessState {
    // The operator confirmed closing the program: operation panels then ask nothing more
    // about an unfinished operation.
    bool exitRequested = false;
    // Title of the operation the operator picked (the tool tip of its button): the title of
    // operation jobs and, bracketed, the subject of the panels' questions.
    QString currentOperationTitle;

    static ProcessState& instance();
};
