#pragma once
// What a second installer does before it ends: unless silent, tell the user
// that another installer runs and bring the first one's window forward.
void ShowSecondInstanceNotice();
