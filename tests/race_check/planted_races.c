// Plants one data race of the shapes our threads have, as a fault in our own code would: a write on a
// thread of our own, on a thread that SDL starts, and in the sound mixer's callback on SDL's audio
// thread, each racing with a write on the main thread. "guarded" runs all three with the writes
// ordered as our code orders them (a joined thread, a waited-for SDL thread, the audio device's lock)
// and must stay clean; it also hands a write over through a condition variable's timed wait, as the
// MIDI loader's waits do (libstdc++'s wait_for is pthread_cond_clockwait, which TSan must see, or it
// takes the waiting thread for one that unlocks a mutex it does not hold). race_check_test.cpp runs
// it under the ThreadSanitizer options the project passes and expects a report naming PlantedWrite
// for each race and none for "guarded".
#define _GNU_SOURCE  // pthread_cond_clockwait
#include <SDL.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int shared;

// Every planted access goes through here, so each report names this function on both stacks. Not
// inlined: the report must name it, whatever the optimizer does.
__attribute__((noinline)) static void PlantedWrite(int value) { shared += value; }

static void* OnOwnThread(void* unused) {
  (void)unused;
  PlantedWrite(1);
  return NULL;
}

static pthread_mutex_t handOverLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t handOverWake = PTHREAD_COND_INITIALIZER;
static int handedOver;

static void* HandOver(void* unused) {
  (void)unused;
  usleep(50 * 1000);  // the main thread waits by now
  PlantedWrite(1);
  pthread_mutex_lock(&handOverLock);
  handedOver = 1;
  pthread_cond_signal(&handOverWake);
  pthread_mutex_unlock(&handOverLock);
  return NULL;
}

// Only in the guarded run: the main thread's write follows the other's through the timed wait alone.
static void HandOverThroughATimedWait(void) {
  pthread_t thread;
  pthread_create(&thread, NULL, HandOver, NULL);
  pthread_mutex_lock(&handOverLock);
  while (!handedOver) {
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 1;
    pthread_cond_clockwait(&handOverWake, &handOverLock, CLOCK_MONOTONIC, &until);
  }
  PlantedWrite(2);
  pthread_mutex_unlock(&handOverLock);
  pthread_detach(thread);
}

static int SDLCALL OnSdlThread(void* unused) {
  (void)unused;
  PlantedWrite(1);
  return 0;
}

static void SDLCALL Mix(void* unused, Uint8* stream, int len) {
  (void)unused;
  memset(stream, 0, (size_t)len);
  PlantedWrite(1);
}

// Nothing orders the main thread's write and the other's: no lock, no join before both are done. TSan
// reports the pair whichever comes first; the pause only makes it likely that both threads run.
static void RaceOwnThread(int guarded) {
  pthread_t thread;
  pthread_create(&thread, NULL, OnOwnThread, NULL);
  if (guarded) pthread_join(thread, NULL);
  else usleep(100 * 1000);
  PlantedWrite(2);
  if (!guarded) pthread_join(thread, NULL);
}

static void RaceSdlThread(int guarded) {
  SDL_Thread* thread = SDL_CreateThread(OnSdlThread, "planted", NULL);
  if (guarded) SDL_WaitThread(thread, NULL);
  else SDL_Delay(100);
  PlantedWrite(2);
  if (!guarded) SDL_WaitThread(thread, NULL);
}

static int RaceMixer(int guarded) {
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = Mix;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
  if (device == 0) {
    fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  SDL_Delay(200);  // the callback has run by now
  if (guarded) SDL_LockAudioDevice(device);
  PlantedWrite(2);
  if (guarded) SDL_UnlockAudioDevice(device);
  SDL_CloseAudioDevice(device);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* what = argv[1];
  const int guarded = strcmp(what, "guarded") == 0;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 3;
  }
  if (guarded || strcmp(what, "thread") == 0) RaceOwnThread(guarded);
  if (guarded || strcmp(what, "sdl_thread") == 0) RaceSdlThread(guarded);
  if ((guarded || strcmp(what, "mixer") == 0) && !RaceMixer(guarded)) return 4;
  if (guarded) HandOverThroughATimedWait();
  SDL_Quit();
  printf("planted %s: done, shared=%d\n", what, shared);
  return 0;
}
