#include "kelapplication.h"
#include "startup.h"

int main(int argc, char* argv[])
{
    // Place of the single-instance guard (the splash screen is shown only when no other instance runs).
    KelGui::KelApplication application(argc, argv, 0);
    return Startup::run(application);
}
