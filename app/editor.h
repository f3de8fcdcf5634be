#pragma once
void runEditor();
