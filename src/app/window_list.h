#pragma once
// Every window the terminal opens by its code, registered with the main window in one place.

namespace zentavo {

class MDIForm1;

void registerWindows(MDIForm1& frame);

} // namespace zentavo
