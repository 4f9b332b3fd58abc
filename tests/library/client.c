/* A C program built against the installed libqvdraw: draws the scene file
 * it is given from memory on four threads at once, compares each picture's
 * pixels with the PNG the command wrote for it, and checks that a bad
 * scene comes back as a status and a message with the program still
 * running.  Usage: client SCENE PNG */
#include <png.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvdraw.h"

static char *scene;
static size_t scene_len;
static png_image png;
static unsigned char *expected;

static void *draw(void *failed) {
    const char *words[] = {"-threads", "2"};
    qvdraw_result *r = NULL;
    int status = qvdraw_render(scene, scene_len, words, 2, &r);
    const unsigned char *p = qvdraw_result_pixels(r);
    if (status != 0 || !p || qvdraw_result_width(r) != (int)png.width || qvdraw_result_height(r) != (int)png.height ||
        qvdraw_result_channels(r) != 3 || memcmp(p, expected, PNG_IMAGE_SIZE(png)) != 0)
        *(int *)failed = 1;
    qvdraw_result_free(r);
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f) return 2;
    scene = malloc(1 << 20);
    scene_len = fread(scene, 1, 1 << 20, f);
    fclose(f);

    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, argv[2])) return 2;
    png.format = PNG_FORMAT_RGB;
    expected = malloc(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, NULL, expected, 0, NULL)) return 2;

    pthread_t t[4];
    int failed[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) pthread_create(&t[k], NULL, draw, &failed[k]);
    for (int k = 0; k < 4; ++k) pthread_join(t[k], NULL);
    for (int k = 0; k < 4; ++k)
        if (failed[k]) {
            fprintf(stderr, "thread %d: not the command's pixels\n", k);
            return 1;
        }

    const char bad[] = "a scene\nnot numbers\n";
    qvdraw_result *r = NULL;
    int status = qvdraw_render(bad, sizeof bad - 1, NULL, 0, &r);
    if (status != 255 || qvdraw_result_pixels(r) || !strstr(qvdraw_result_messages(r), "doesnt look like")) {
        fprintf(stderr, "bad scene: status %d, messages:\n%s\n", status, qvdraw_result_messages(r));
        return 1;
    }
    qvdraw_result_free(r);
    printf("qvdraw %s: four threads drew the command's pixels; a bad scene gave status 255\n", qvdraw_version());
    return 0;
}
