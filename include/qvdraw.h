/* libqvdraw: qvdraw's run inside a program.  A scene, from memory or a
 * file, is drawn with the command line's words; the pixels, the encoded
 * picture, the standard-error text, the label file's text and the exit
 * status come back in a result.  Nothing is written to the process's own
 * standard streams and the process is never ended.  Calls from several
 * threads at once are safe and give the same bytes as one after another.
 *
 * Plain C: the interface depends on no C++ library.  Link with
 * `pkg-config --cflags --libs qvdraw`, or in CMake with
 * find_package(qvdraw) and the target qvdraw::qvdraw (qvdraw::static for
 * the static library). */
#ifndef QVDRAW_H
#define QVDRAW_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QVDRAW_BUILD) && defined(__GNUC__)
#define QVDRAW_API __attribute__((visibility("default")))
#else
#define QVDRAW_API
#endif

/* The status of a run ended through its cancel flag. */
#define QVDRAW_CANCELLED 130

typedef struct qvdraw_result qvdraw_result;

/* Draws the scene of scene_len bytes with the command line's words (nwords
 * of them; words may be NULL when nwords is 0).  Returns the status, the
 * command's exit status as its parent sees it (0 when the picture was
 * drawn, 3 when it was drawn but -strict was given and the run warned of
 * something, 255 for a fatal stop, 2 for a number that cannot be read, ...),
 * and stores a result in *out that the caller frees with
 * qvdraw_result_free.  Only when no result can be made at all (out NULL,
 * no memory) is *out NULL and the status -1. */
QVDRAW_API int qvdraw_render(const void *scene, size_t scene_len, const char *const *words, int nwords,
                             qvdraw_result **out);
/* The same for the scene in the file at path (named in the reader's
 * messages). */
QVDRAW_API int qvdraw_render_file(const char *path, const char *const *words, int nwords, qvdraw_result **out);
/* Either of the above (scene NULL: the file at path), ending soon after
 * *cancel becomes nonzero (it is only read; set it from another thread or a
 * signal handler) with the status QVDRAW_CANCELLED.  cancel may be NULL. */
QVDRAW_API int qvdraw_render_cancellable(const void *scene, size_t scene_len, const char *path,
                                         const char *const *words, int nwords, const int *cancel,
                                         qvdraw_result **out);

QVDRAW_API int qvdraw_result_status(const qvdraw_result *r);
/* The picture's size; 0 when the run made none. */
QVDRAW_API int qvdraw_result_width(const qvdraw_result *r);
QVDRAW_API int qvdraw_result_height(const qvdraw_result *r);
/* 3 (RGB), or 4 (RGBA) when the scene's scheme 0 gives the picture alpha. */
QVDRAW_API int qvdraw_result_channels(const qvdraw_result *r);
/* 8-bit components, top row first, width * channels bytes a row: the
 * values a PNG of the picture holds.  NULL after a failed run. */
QVDRAW_API const unsigned char *qvdraw_result_pixels(const qvdraw_result *r);
/* What the command writes on standard output: the JPEG, or the PNG with
 * -png (nothing with -o FILE, which writes the file as the command does).
 * *len gets the length; len may be NULL. */
QVDRAW_API const unsigned char *qvdraw_result_encoded(const qvdraw_result *r, size_t *len);
/* The encoding of qvdraw_result_encoded: QVDRAW_JPEG, QVDRAW_PNG, or 0
 * when there is none; and the JPEG's quality (0 for a PNG). */
#define QVDRAW_JPEG 1
#define QVDRAW_PNG 2
QVDRAW_API int qvdraw_result_format(const qvdraw_result *r);
QVDRAW_API int qvdraw_result_quality(const qvdraw_result *r);
/* The standard-error text, never NULL. */
QVDRAW_API const char *qvdraw_result_messages(const qvdraw_result *r);
/* The label file's text (-label) when the picture was drawn and the scene
 * holds labels, else NULL.  No label file is written. */
QVDRAW_API const char *qvdraw_result_labels(const qvdraw_result *r);
QVDRAW_API void qvdraw_result_free(qvdraw_result *r);

/* Encodes pixels (height rows of width * channels bytes, top row first;
 * channels 3 or 4) as a PNG (png nonzero) or as a progressive JPEG of the
 * given quality (1 to 100; alpha is left out), with the encoders the run
 * uses.  Returns a buffer of *len bytes to free with qvdraw_free, or NULL
 * when the picture cannot be encoded. */
QVDRAW_API unsigned char *qvdraw_encode(const unsigned char *pixels, int width, int height, int channels, int png,
                                        int quality, size_t *len);
QVDRAW_API void qvdraw_free(void *p);

/* Runs as the command does on three file descriptors: the scene read from
 * in_fd, the picture written to out_fd, the messages to err_fd, the
 * process's environment read.  Returns the exit status. */
QVDRAW_API int qvdraw_run_fds(int in_fd, int out_fd, int err_fd, const char *const *words, int nwords);

/* "1.0.0" */
QVDRAW_API const char *qvdraw_version(void);
/* The JPEG and PNG libraries, as the command's -version names them. */
QVDRAW_API const char *qvdraw_library_versions(void);

#ifdef __cplusplus
}
#endif

#endif /* QVDRAW_H */
