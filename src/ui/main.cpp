// The window program: one dialog to choose a video tracker file, the
// corrections to run on it and their parameters.
#include "platform/Process.h"
#include "ui/MainApp.h"

int main(int argc, char** argv) {
    orvandel::OpenMissingStandardDescriptors();
    orvandel::MainApp app(argc, argv);
    return app.Run();
}
