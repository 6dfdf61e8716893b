# Read by ../connection/CMakeLists.txt: the local cluster's and the local
# node's resources and links, built into LumerisHubTray.
set(localServersDir "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(LumerisHubTray PRIVATE qzPgDatabase JsonKit)
