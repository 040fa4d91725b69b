/*
 * Defines the EventHandler destructor out of line, with the default body.
 */
#include "corelith/EventHandler.h"

EventHandler::~EventHandler() = default;
