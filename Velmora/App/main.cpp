// velmora-app: the Velmora app (see Velmora/Screens/AppDelegate.h).
#include "Velmora/Screens/AppDelegate.h"

int main(int argc, char** argv)
{
    return velmora::screens::runApplication(argc, argv);
}
