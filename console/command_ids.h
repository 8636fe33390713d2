#pragma once

// Command ids of the console's menus, toolbar and row menus. Each QAction carries its id as
// objectName (e.g. "32774") so tests find it.

inline constexpr int kCmdNewTask = 32774;
inline constexpr int kCmdEditTask = 32775;
inline constexpr int kCmdDeleteTask = 32776;
inline constexpr int kCmdSettings = 32784;
inline constexpr int kCmdStartChecking = 32786;
inline constexpr int kCmdStopChecking = 32787;
inline constexpr int kCmdLogViewer = 32791;
inline constexpr int kCmdLogSettings = 32800;
inline constexpr int kCmdShowWindow = 32801;
inline constexpr int kCmdHideWindow = 32802;
inline constexpr int kCmdTaskLog = 32806;
inline constexpr int kCmdRunNow = 32807;
inline constexpr int kCmdAlarmMenu = 32810;
inline constexpr int kCmdAlarmButton = 32811;
inline constexpr int kCmdViewLargeIcons = 10000;
inline constexpr int kCmdViewDetails = 10001;
inline constexpr int kCmdViewSmallIcons = 10002;
inline constexpr int kCmdViewList = 10003;
inline constexpr int kCmdViewToolbar = 59392;
inline constexpr int kCmdViewStatusBar = 59393;
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdExit = 57665;
