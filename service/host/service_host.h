// Runs the service: in the foreground for "-e", later also under the service manager.
#pragma once

int runServiceHost(int argc, char **argv);
