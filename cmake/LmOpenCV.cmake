# Debian's OpenCV core and imgproc packages ship neither a CMake package nor a .pc file, so the
# modules that use OpenCV (detection, recognition) link this one interface target instead.
find_path(LM_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(LM_OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(LM_OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
if(NOT TARGET lm_opencv)
    add_library(lm_opencv INTERFACE)
    target_include_directories(lm_opencv SYSTEM INTERFACE ${LM_OPENCV_INCLUDE_DIR})
    target_link_libraries(lm_opencv INTERFACE ${LM_OPENCV_IMGPROC_LIBRARY} ${LM_OPENCV_CORE_LIBRARY})
endif()
